#include "patch/FactoryPreset.h"
#include "patch/PresetRecipe.h"
#include "patch/StackedPresets.h"

namespace vantik {
namespace {

std::string textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

std::vector<FactoryPreset> buildFactoryPresets()
{
    std::vector<FactoryPreset> presets;
    presets.reserve(kFactoryPresetCount);
    const auto recipes = factoryRecipes();
    for (std::size_t r = 0; r < recipes.size(); ++r) {
        const PresetRecipe& recipe = recipes[r];
        presets.push_back(FactoryPreset{textOrEmpty(recipe.bank), textOrEmpty(recipe.name),
                                        categoryDisplayName(recipe.tag), textOrEmpty(recipe.bank),
                                        patchFromRecipe(recipe, static_cast<int>(r))});
    }
    appendStackedPresets(presets);
    return presets;
}

const std::vector<FactoryPreset>& getFactoryPresets()
{
    // A function-local static is initialised once even when several threads arrive together, and a build that
    // throws is retried by the next call.
    static const std::vector<FactoryPreset> presets = buildFactoryPresets();
    return presets;
}

}  // namespace vantik
