#include "tools/host/lib/EditorPageClicks.h"

#include "editor/EditorLayout.h"
#include "editor/EditorPage.h"

namespace vantik::host {
namespace {
namespace L = vantik::ui::layout;
namespace Page = vantik::ui::EditorPage;

struct PageName {
    const char* name;
    int page;
};

// The editor's own names for its pages (compared exactly, as the editor does).
constexpr PageName kPageNames[] = {
    {"gear", Page::Gear},     {"browser", Page::Presets},  {"presets", Page::Presets},
    {"waves", Page::Shapes},  {"random", Page::Randomize}, {"filter", Page::Filter2},
    {"env", Page::Envelopes}, {"mod", Page::Modulation},   {"fx", Page::Fx},
    {"eq", Page::Fx},
};

constexpr int kLastPage = Page::Fx;
// The viewport of an overlay starts this far inside the overlay's top-left corner.
const juce::Point<int> kOverlayViewportOffset{14, 48};

juce::Point<float> centreOf(const juce::Rectangle<int>& r) { return r.toFloat().getCentre(); }

// GEAR item j: a list row of the GEAR page's viewport.
juce::Point<float> gearItemCentre(int j)
{
    const auto viewport = L::kPageRects[Page::Gear].getTopLeft() + kOverlayViewportOffset;
    const int width = L::kPageRects[Page::Gear].getWidth() - 2 * kOverlayViewportOffset.x;
    const juce::Rectangle<int> item(L::kGridMargin, L::kGridMargin + L::kMenuItemPitch * j,
                                    std::max(width, L::kMenuMinWidth) - 2 * L::kGridMargin, L::kMenuItemHeight);
    return centreOf(item + viewport);
}
}  // namespace

std::optional<int> pageNumber(const juce::String& nameOrNumber)
{
    for (const auto& entry : kPageNames)
        if (nameOrNumber == entry.name)
            return entry.page;
    if (nameOrNumber.isNotEmpty() && nameOrNumber.containsOnly("0123456789") && nameOrNumber.length() <= 2) {
        const int page = nameOrNumber.getIntValue();
        if (page >= 0 && page <= kLastPage)
            return page;
    }
    return std::nullopt;
}

std::vector<juce::Point<float>> clicksForPage(int page)
{
    switch (page) {
    case Page::None:
        return {};
    case Page::Gear:
        return {centreOf(L::kGearButton)};
    case Page::Presets:
        return {centreOf(L::kPresetName)};
    case Page::Shapes:
        return {centreOf(L::kWaveName)};
    case Page::Randomize:
        return {centreOf(L::kDiceButton)};
    default:
        break;
    }
    if (page > kLastPage)
        return {};
    return {centreOf(L::kGearButton), gearItemCentre(page - Page::Filter2)};
}
}  // namespace vantik::host
