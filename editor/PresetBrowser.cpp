// The PRESETS page: the programs grouped by category and bank, filtered by the search text, loaded by click,
// by keyboard selection and Return, or stepped with the arrows beside the preset name. Programs change only
// through the processor's own program functions, exactly as when the host asks.

#include "editor/EditorImpl.h"

#include "editor/components/Overlay.h"
#include "editor/components/SearchBox.h"
#include "patch/FactoryPreset.h"
#include "plugin/VantikAudioProcessor.h"

#include <algorithm>

using vantik::ui::PresetEntry;
using vantik::ui::PresetList;
using vantik::ui::PresetRow;

namespace {
constexpr int kMinListWidth = 820;
// Rows above the selection that stay in view when the list scrolls to it.
constexpr int kScrollLead = 80;
const juce::String kInitName = "Init";

bool caseInsensitiveLess(const juce::String& a, const juce::String& b) { return a.compareIgnoreCase(b) < 0; }

// The distinct texts in order of first appearance.
void addDistinct(juce::StringArray& into, const juce::String& text)
{
    if (!into.contains(text))  // exact comparison
        into.add(text);
}

bool matches(const PresetEntry& entry, const juce::String& search)
{
    return entry.name.containsIgnoreCase(search) || entry.category.containsIgnoreCase(search)
           || entry.subCategory.containsIgnoreCase(search);
}
}  // namespace

void VantikEditor::Impl::rebuildPresetEntries()
{
    presetEntries.clear();
    presetEntries.push_back({0, kInitName, {}, kInitName});
    const auto& factory = vantik::getFactoryPresets();
    for (size_t i = 0; i < factory.size(); ++i)
        presetEntries.push_back({(int) i + 1, juce::String(factory[i].category), juce::String(factory[i].subCategory),
                                 juce::String(factory[i].name)});
}

void VantikEditor::Impl::appendPresetSection(std::vector<PresetRow>& rows,
                                             const std::vector<PresetEntry>& entries) const
{
    juce::StringArray categories;
    for (const auto& entry : entries)
        addDistinct(categories, entry.category);
    std::vector<juce::String> ordered(categories.begin(), categories.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const juce::String& a, const juce::String& b) {
        if (a == kInitName || b == kInitName)
            return a == kInitName && b != kInitName;
        return caseInsensitiveLess(a, b);
    });

    for (const auto& category : ordered) {
        rows.push_back({-1, category, 0});
        juce::StringArray banks;
        for (const auto& entry : entries)
            if (entry.category == category && entry.subCategory.isNotEmpty())
                addDistinct(banks, entry.subCategory);
        std::vector<juce::String> sortedBanks(banks.begin(), banks.end());
        std::stable_sort(sortedBanks.begin(), sortedBanks.end(), caseInsensitiveLess);

        if (sortedBanks.empty()) {
            for (const auto& entry : entries)
                if (entry.category == category && entry.subCategory.isEmpty())
                    rows.push_back({entry.programIndex, entry.name, 16});
            continue;
        }
        for (const auto& bank : sortedBanks) {
            rows.push_back({-1, bank, 16});
            for (const auto& entry : entries)
                if (entry.category == category && entry.subCategory == bank)
                    rows.push_back({entry.programIndex, entry.name, 32});
        }
    }
}

void VantikEditor::Impl::rebuildPresetRows()
{
    if (presetList == nullptr)
        return;
    const juce::String search = searchBox != nullptr ? searchBox->getText().trim() : juce::String();

    std::vector<PresetEntry> passed;
    for (const auto& entry : presetEntries)
        if (search.isEmpty() || matches(entry, search))
            passed.push_back(entry);

    std::vector<PresetRow> rows;
    appendPresetSection(rows, passed);
    if (rows.empty())
        rows.push_back({-1, "No matches", 0});

    presetList->onProgramClicked = [this](int program) {
        // The keys go on from the clicked row (the list has already outlined it).
        selectedPresetRow = presetList->selectedRow;
        processor.chooseProgram(program);
        presetName.text = processor.getProgramName(program);
        presetName.repaint();
        refreshOscPanel();
        presetList->currentProgram = program;
        presetList->repaint();
    };
    presetList->rows = std::move(rows);
    const int current = processor.getCurrentProgram();
    presetList->currentProgram = current;

    const int rowCount = (int) presetList->rows.size();
    const int height = std::max(PresetList::kRowHeight * rowCount, PresetList::kRowHeight);
    presetList->setSize(std::max(presetList->getWidth(), 1), height);
    presetList->repaint();
    const int viewWidth = presetsPage != nullptr ? presetsPage->viewport.getWidth() : 0;
    presetList->setSize(std::max(viewWidth, kMinListWidth), height);

    // The current program's row when the search keeps it, else the first result at the top of the list: a
    // selection left on a row of another list would leave the keys nothing to move from.
    int selected = -1;
    for (int r = 0; r < rowCount && selected < 0; ++r)
        if (presetList->rows[(size_t) r].programIndex == current)
            selected = r;
    const bool currentListed = selected >= 0;
    for (int r = 0; r < rowCount && selected < 0; ++r)
        if (presetList->rows[(size_t) r].programIndex >= 0)
            selected = r;
    selectedPresetRow = std::max(selected, 0);
    presetList->selectedRow = selectedPresetRow;
    if (presetsPage != nullptr)
        presetsPage->viewport.setViewPosition(
            0, currentListed ? std::max(PresetList::kRowHeight * selected - kScrollLead, 0) : 0);
}

void VantikEditor::Impl::selectPresetRow(int row)
{
    if (presetList == nullptr || row < 0 || row >= (int) presetList->rows.size())
        return;
    selectedPresetRow = row;
    presetList->selectedRow = row;
    if (presetsPage != nullptr)
        presetsPage->viewport.setViewPosition(0, std::max(PresetList::kRowHeight * row - kScrollLead, 0));
    presetList->repaint();
}

void VantikEditor::Impl::movePresetSelection(int delta)
{
    if (presetList == nullptr || presetList->rows.empty() || delta == 0)
        return;
    // At most one step per row; rows outside the list (a selection left from a longer list) are passed over.
    const int count = (int) presetList->rows.size();
    for (int step = 0, row = selectedPresetRow + delta; step < count; ++step, row += delta) {
        if (row >= 0 && row < count && presetList->rows[(size_t) row].programIndex >= 0) {
            selectPresetRow(row);
            return;
        }
    }
}

void VantikEditor::Impl::loadSelectedPreset()
{
    if (presetList == nullptr || selectedPresetRow < 0 || selectedPresetRow >= (int) presetList->rows.size())
        return;
    const int program = presetList->rows[(size_t) selectedPresetRow].programIndex;
    if (program < 0)
        return;
    processor.chooseProgram(program);
    presetName.text = processor.getProgramName(program);
    presetName.repaint();
    refreshOscPanel();
    hidePages();
    editor.resized();
}

void VantikEditor::Impl::onSearchKey(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey) {
        loadSelectedPreset();
    } else if (code == juce::KeyPress::escapeKey) {
        hidePages();
        editor.resized();
    } else if (code == juce::KeyPress::upKey) {
        movePresetSelection(-1);
    } else if (code == juce::KeyPress::downKey) {
        movePresetSelection(+1);
    } else if ((code == 'z' || code == 'Z') && key.getModifiers().isCtrlDown()) {
        // Undo the last patch change; the rows stay as they are.
        if (processor.undoPatch()) {
            presetName.text = processor.getProgramName(processor.getCurrentProgram());
            presetName.repaint();
            refreshOscPanel();
        }
    }
}

void VantikEditor::Impl::stepPreset(int delta)
{
    const int count = processor.getNumPrograms();
    if (count <= 0)
        return;
    int program = processor.getCurrentProgram() + delta;
    if (program < 0)
        program = count - 1;
    else if (program >= count)
        program = 0;
    processor.chooseProgram(program);
    presetName.text = processor.getProgramName(program);
    presetName.repaint();
    refreshOscPanel();
    if (presetsPage != nullptr && presetsPage->isVisible())
        rebuildPresetRows();
}
