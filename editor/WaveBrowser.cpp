// The SHAPES page: every wave an oscillator can take, with a drawn cycle of each, and the wave arrows of the
// oscillator panel that step through the same list. Only "osc<n>.type" and "osc<n>.shape" of the selected
// oscillator change.

#include "editor/EditorImpl.h"

#include "editor/components/Overlay.h"
#include "editor/components/WaveList.h"
#include "engine/oscillators/WavePreview.h"
#include "engine/wavetables/Bank.h"

#include <algorithm>
#include <cmath>
#include <vector>

using vantik::OscType;
using vantik::ui::WaveList;
using vantik::wt::Bank;

namespace {
constexpr int kThumbnailSamples = 48;
// A quieter preview (a silent table, say) is drawn as it is rather than blown up to full height.
constexpr float kNormaliseAbovePeak = 0.02f;
constexpr int kScrollLead = 80;
constexpr int kFallbackListWidth = 640;
constexpr int kMinViewportWidth = 80;
const char* const kNoiseNames[] = {"White", "Pink", "Brown"};
const char* const kFmName = "2-op FM";

struct WaveChoice {
    int type;
    int shape;
};

// The 37 choices in list order: 26 wavetables, 7 analog shapes, 3 noise colours, FM.
std::vector<WaveChoice> waveChoices()
{
    // Built in the same order as the rows of rebuildWaveRows, so the wave arrows step through the
    // list as it is shown.
    std::vector<WaveChoice> choices;
    for (int s = 0; s < vantik::wt::kNumWavetables; ++s)
        choices.push_back({OscType::Wavetable, s});
    for (int s = 0; s < vantik::wt::kNumAnalogShapes; ++s)
        choices.push_back({OscType::Analog, s});
    for (int s = 0; s < (int) std::size(kNoiseNames); ++s)
        choices.push_back({OscType::Noise, s});
    choices.push_back({OscType::Fm, 0});
    return choices;
}

// selectedOsc counts from 0 and parameter ids count from 1, so oscillator 0 gives "osc1.type".
juce::String oscParameter(int selectedOsc, const char* suffix)
{
    return "osc" + juce::String(selectedOsc + 1) + "." + suffix;
}
}  // namespace

void VantikEditor::Impl::addWaveRow(int type, int shape, const juce::String& name, bool heading)
{
    if (waveList == nullptr)
        return;
    vantik::ui::WaveRow row;
    row.type = type;
    // Headings store shape -1 and get no thumbnail; the search for the current row skips them.
    row.shape = heading ? -1 : shape;
    row.name = name;
    row.heading = heading;
    if (!heading) {
        auto settings = readOscPreview();  // the selected oscillator's position, FM ratio and index
        settings.type = type;
        settings.shape = shape;
        row.thumbnail.assign(kThumbnailSamples, 0.0f);
        vantik::renderWavePreview(settings, false, row.thumbnail.data(), kThumbnailSamples);
        // Normalised so the largest absolute sample becomes 1: a peak of 0.5 doubles every sample,
        // while a peak at or below kNormaliseAbovePeak is left as rendered.
        float peak = 0.0f;
        for (float v : row.thumbnail)
            peak = std::max(peak, std::abs(v));
        if (peak > kNormaliseAbovePeak)
            for (float& v : row.thumbnail)
                v /= peak;
    }
    waveList->rows.push_back(std::move(row));
}

void VantikEditor::Impl::rebuildWaveRows()
{
    if (waveList == nullptr)
        return;
    // The single FM row holds shape 0, so for FM the stored shape is ignored and that row still
    // matches whatever the parameter keeps.
    const int type = readIntParameter(oscParameter(selectedOsc, "type"));
    const int shape = type == OscType::Fm ? 0 : readIntParameter(oscParameter(selectedOsc, "shape"));
    waveList->currentType = type;
    waveList->currentShape = shape;

    // Rows are rebuilt from scratch each time: a heading per group, and among wavetables a heading
    // for each run of entries that share a category.
    waveList->rows.clear();
    addWaveRow(OscType::Wavetable, -1, "Wavetable", true);
    juce::String previousCategory;
    for (int s = 0; s < vantik::wt::kNumWavetables; ++s) {
        const auto& info = Bank::wavetableInfo(s);
        const juce::String category(info.category);
        // s == 0 puts a heading before the first wavetable, whatever its category.
        if (s == 0 || category != previousCategory)
            addWaveRow(OscType::Wavetable, -1, category, true);
        previousCategory = category;
        addWaveRow(OscType::Wavetable, s, info.name, false);
    }
    addWaveRow(OscType::Analog, -1, "Analog", true);
    for (int s = 0; s < vantik::wt::kNumAnalogShapes; ++s)
        addWaveRow(OscType::Analog, s, Bank::analogShapeName(s), false);
    addWaveRow(OscType::Noise, -1, "Noise", true);
    for (int s = 0; s < (int) std::size(kNoiseNames); ++s)
        addWaveRow(OscType::Noise, s, kNoiseNames[s], false);
    addWaveRow(OscType::Fm, -1, "FM", true);
    addWaveRow(OscType::Fm, 0, kFmName, false);

    const int viewWidth = shapesPage != nullptr ? shapesPage->viewport.getWidth() : 0;
    const int rowCount = (int) waveList->rows.size();
    // When the page is absent or its viewport is kMinViewportWidth or narrower, the list uses
    // kFallbackListWidth; its height is never below one row.
    waveList->setSize(viewWidth > kMinViewportWidth ? viewWidth : kFallbackListWidth,
                      std::max(WaveList::kRowHeight * rowCount, WaveList::kRowHeight));

    // The last matching non-heading row becomes current; if nothing matches, row 0 is used and the
    // view scrolls to the top.
    int current = 0;
    for (int r = 0; r < rowCount; ++r) {
        const auto& row = waveList->rows[(size_t) r];
        if (!row.heading && row.type == type && row.shape == shape)
            current = r;
    }
    if (shapesPage != nullptr)
        shapesPage->viewport.setViewPosition(0, std::max(WaveList::kRowHeight * current - kScrollLead, 0));
    waveList->repaint();
}

void VantikEditor::Impl::stepWave(int direction)
{
    const auto choices = waveChoices();
    const int type = readIntParameter(oscParameter(selectedOsc, "type"));
    const int shape = readIntParameter(oscParameter(selectedOsc, "shape"));
    // FM matches on type alone, and a stored wave found nowhere counts as index 0.
    int index = 0;
    for (int i = 0; i < (int) choices.size(); ++i) {
        if (choices[(size_t) i].type == type && (type == OscType::Fm || choices[(size_t) i].shape == shape)) {
            index = i;
            break;
        }
    }
    // Stepping wraps both ways: back from the first wavetable goes to FM, and forward from FM goes
    // to the first wavetable.
    int next = index + direction;
    if (next < 0)
        next = (int) choices.size() - 1;
    else if (next >= (int) choices.size())
        next = 0;

    // FM has one choice; its stored shape is written as 0 too.
    writeParameter(oscParameter(selectedOsc, "type"), (float) choices[(size_t) next].type);
    writeParameter(oscParameter(selectedOsc, "shape"), (float) choices[(size_t) next].shape);
    // The panel is refreshed after both writes, and the list is rebuilt only while its page shows,
    // so its current row and thumbnails follow the new wave.
    refreshOscPanel();
    if (shapesPage != nullptr && shapesPage->isVisible())
        rebuildWaveRows();
}

void VantikEditor::Impl::chooseWave(int type, int shape)
{
    writeParameter(oscParameter(selectedOsc, "type"), (float) type);
    if (type != OscType::Fm)  // FM keeps the stored shape
        writeParameter(oscParameter(selectedOsc, "shape"), (float) shape);
    refreshOscPanel();
    // Picking a row closes the page and lays the editor out again after the writes.
    hidePages();
    editor.resized();
}
