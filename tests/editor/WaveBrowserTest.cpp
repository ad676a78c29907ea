// The SHAPES page in a real window: the rows and their thumbnails, the selected oscillator's wave shown and
// scrolled to, choosing by click, the wave arrows with their wrap, and the FM and out-of-range cases.

#include "tests/editor/EditorFixture.h"

#include "editor/components/OscButton.h"
#include "editor/components/WaveList.h"
#include "engine/oscillators/WavePreview.h"
#include "engine/wavetables/Bank.h"

#include <algorithm>
#include <cmath>

namespace vantik::test {
namespace {

using vantik::ui::WaveList;

// The fixture opens a real editor window. PeerEvents needs that editor, so it is made after
// openEditor and dropped before the base TearDown closes the window.
class WaveBrowser : public EditorFixture {
protected:
    void SetUp() override
    {
        openEditor();
        ev = std::make_unique<PeerEvents>(*editor);
    }
    void TearDown() override
    {
        ev.reset();
        EditorFixture::TearDown();
    }

    WaveList& list() { return *impl().waveList; }
    juce::Viewport& viewport() { return impl().shapesPage->viewport; }

    juce::RangedAudioParameter& param(int osc, const char* suffix)
    {
        // Builds ids of the form "osc3.type"; osc is 1-based.
        return *processor.getParameterById("osc" + juce::String(osc) + "." + suffix);
    }
    int read(int osc, const char* suffix)
    {
        auto& p = param(osc, suffix);
        // Maps the normalised 0..1 value back to the parameter's own range and rounds it to the
        // integer choice.
        return (int) std::lround(p.convertFrom0to1(p.getValue()));
    }
    void setWave(int osc, int type, int shape)
    {
        // Each value is normalised before it is set. Pumping messages lets the editor's queued
        // updates run before a test asserts on what it shows.
        param(osc, "type").setValueNotifyingHost(param(osc, "type").convertTo0to1((float) type));
        param(osc, "shape").setValueNotifyingHost(param(osc, "shape").convertTo0to1((float) shape));
        pumpMessages(5);
    }
    void selectOscillator(int osc)
    {
        // oscButtons is indexed from 0 while osc counts from 1.
        ev->click(centreOf(*impl().oscButtons[(size_t) osc - 1]));
        ASSERT_EQ(impl().selectedOsc, osc - 1);
    }
    void openShapes()
    {
        ev->click(centreOf(impl().waveName));
        ASSERT_EQ(impl().currentPage, ui::EditorPage::Shapes);
        // 47 rows are the 10 headings plus the 37 choices.
        ASSERT_EQ(list().rows.size(), 47u);
    }
    int expectedScroll(int row)
    {
        // A row is scrolled to 80 px below the top of the viewport, clamped between 0 and the
        // largest scroll. For row 13: 32 × 13 − 80 = 336.
        return std::min(std::max(32 * row - 80, 0), list().getHeight() - viewport().getHeight());
    }
    juce::Point<float> rowPoint(int row)
    {
        // x = 200 falls inside a row and y is that row's vertical centre, mapped from list to
        // editor coordinates.
        return editor->getLocalPoint(&list(), juce::Point<float>(200.0f, 32.0f * (float) row + 16.0f));
    }
    // Rows drawn with the current-choice fill.
    std::vector<int> filledRows()
    {
        // The list is painted offscreen and sampled at x = 6 on each row's centre line for the
        // fill colour.
        juce::Image image(juce::Image::ARGB, list().getWidth(), list().getHeight(), true);
        juce::Graphics g(image);
        list().paint(g);
        std::vector<int> rows;
        for (int r = 0; r < (int) list().rows.size(); ++r)
            if (image.getPixelAt(6, 32 * r + 16) == juce::Colour(0xff3a2016))
                rows.push_back(r);
        return rows;
    }

    std::unique_ptr<PeerEvents> ev;
};

TEST_F(WaveBrowser, RowsHeadingsAndThumbnails)
{
    openShapes();
    const auto& rows = list().rows;
    EXPECT_EQ(list().getHeight(), 47 * 32);
    EXPECT_EQ(list().getWidth(), viewport().getWidth());

    std::vector<juce::String> headings;
    int choices = 0;
    for (const auto& row : rows) {
        if (row.heading) {
            headings.push_back(row.name);
            EXPECT_EQ(row.shape, -1);
            EXPECT_TRUE(row.thumbnail.empty());
            continue;
        }
        ++choices;
        ASSERT_EQ(row.thumbnail.size(), 48u) << row.name;
        // One cycle, linear reads, from the oscillator's own settings with this wave; peak 1 unless quiet.
        auto settings = impl().readOscPreview();
        settings.type = row.type;
        settings.shape = row.shape;
        float expected[48];
        renderWavePreview(settings, false, expected, 48);
        float peak = 0.0f;
        for (float v : expected)
            peak = std::max(peak, std::abs(v));
        for (int j = 0; j < 48; ++j)
            EXPECT_FLOAT_EQ(row.thumbnail[(size_t) j], peak > 0.02f ? expected[j] / peak : expected[j]) << row.name;
    }
    EXPECT_EQ(choices, 37);
    const std::vector<juce::String> expectedHeadings = {"Wavetable",      "Original",
                                                        "Soft and Vocal", "Bright and Digital",
                                                        "Metallic",       "Dark and Sub",
                                                        "Textures",       "Analog",
                                                        "Noise",          "FM"};
    EXPECT_EQ(headings, expectedHeadings);

    // Every wavetable under its category, in bank order, then the fixed groups.
    juce::String category;
    int table = 0;
    // Row 0 is the "Wavetable" heading. Each later heading sets the category, and the 26
    // wavetables must follow in bank order.
    for (size_t r = 1; r < rows.size() && table < 26; ++r) {
        if (rows[r].heading) {
            category = rows[r].name;
            continue;
        }
        EXPECT_EQ(rows[r].type, 0);
        EXPECT_EQ(rows[r].shape, table);
        EXPECT_EQ(rows[r].name, wt::Bank::wavetableName(table));
        EXPECT_EQ(category, wt::Bank::wavetableInfo(table).category);
        ++table;
    }
    // Spot checks at the edges of the fixed groups: the first and last Analog rows, the first and
    // last Noise rows, and the single FM row.
    const struct Tail {
        size_t row;
        int type;
        int shape;
        const char* name;
    } tail[] = {
        {34, 1, 0, "Saw"}, {40, 1, 6, "Square Saw"}, {42, 2, 0, "White"}, {44, 2, 2, "Brown"}, {46, 3, 0, "2-op FM"}};
    for (const auto& t : tail) {
        EXPECT_EQ(rows[t.row].type, t.type) << t.name;
        EXPECT_EQ(rows[t.row].shape, t.shape) << t.name;
        EXPECT_EQ(rows[t.row].name, t.name);
    }
}

TEST_F(WaveBrowser, ShowsAndScrollsToTheSelectedOscillatorsWave)
{
    // The selected oscillator is 3, so the page must show oscillator 3's wave.
    selectOscillator(3);
    setWave(3, 0, 9);
    openShapes();
    EXPECT_EQ(list().currentType, 0);
    EXPECT_EQ(list().currentShape, 9);
    EXPECT_EQ(list().rows[13].name, wt::Bank::wavetableName(9));
    // 336 is expectedScroll(13), with row 13 holding wavetable 9.
    EXPECT_EQ(viewport().getViewPositionY(), 336);
    EXPECT_EQ(filledRows(), std::vector<int>{13});

    // A click on a heading does nothing; a click on a choice sets the selected oscillator only and closes.
    const int heading = 18;  // "Metallic"
    ASSERT_TRUE(list().rows[heading].heading) << list().rows[heading].name;
    // Clicking a heading changes nothing, and the page stays open.
    ev->click(rowPoint(heading));
    EXPECT_EQ(impl().currentPage, ui::EditorPage::Shapes);
    EXPECT_EQ(read(3, "shape"), 9);

    // Oscillator 1 gets a different wave, so the checks below can show that a row click writes
    // only the selected oscillator.
    setWave(1, 1, 2);
    ev->click(rowPoint(17));
    EXPECT_EQ(read(3, "type"), list().rows[17].type);
    EXPECT_EQ(read(3, "shape"), list().rows[17].shape);
    EXPECT_EQ(impl().currentPage, ui::EditorPage::None);
    EXPECT_FALSE(impl().shapesPage->isVisible());
    EXPECT_EQ(read(1, "type"), 1);
    EXPECT_EQ(read(1, "shape"), 2);
}

TEST_F(WaveBrowser, ArrowsStepThroughEveryChoiceAndWrap)
{
    const int firstType = read(1, "type"), firstShape = read(1, "shape");
    selectOscillator(2);
    setWave(2, 0, 0);
    // Stepping back from the first wavetable wraps round to the FM choice, and the next step wraps
    // forward to (0, 0).
    ev->click(centreOf(impl().wavePrev));
    EXPECT_EQ(read(2, "type"), 3);
    EXPECT_EQ(read(2, "shape"), 0);
    ev->click(centreOf(impl().waveNext));
    EXPECT_EQ(read(2, "type"), 0);
    EXPECT_EQ(read(2, "shape"), 0);

    // Forward through all 37 choices comes back to the start, visiting each once.
    std::vector<std::pair<int, int>> seen;
    for (int i = 0; i < 37; ++i) {
        impl().stepWave(+1);
        seen.emplace_back(read(2, "type"), read(2, "shape"));
    }
    EXPECT_EQ(seen.back(), std::make_pair(0, 0));
    // Sorting and checking for adjacent duplicates proves that the 37 steps hit 37 distinct
    // choices.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(read(1, "type"), firstType);  // oscillator 1 untouched
    EXPECT_EQ(read(1, "shape"), firstShape);

    // With the page open the list follows the step.
    openShapes();
    // With the page open, a step moves the list's current choice and leaves the page open.
    impl().stepWave(+1);
    EXPECT_EQ(list().currentShape, 1);
    EXPECT_EQ(impl().currentPage, ui::EditorPage::Shapes);
}

TEST_F(WaveBrowser, FmHasOneChoiceWhateverItsStoredShape)
{
    // FM stored with shape 12 is shown as shape 0, its only choice.
    setWave(1, 3, 12);
    openShapes();
    EXPECT_EQ(list().currentType, 3);
    EXPECT_EQ(list().currentShape, 0);
    EXPECT_EQ(filledRows(), std::vector<int>{46});
    // 32 × 46 − 80 = 1392 is clamped to the largest scroll the content allows.
    EXPECT_EQ(viewport().getViewPositionY(), expectedScroll(46));

    // Choosing "2-op FM" keeps the stored shape.
    ev->click(rowPoint(46));
    EXPECT_EQ(impl().currentPage, ui::EditorPage::None);
    EXPECT_EQ(read(1, "type"), 3);
    EXPECT_EQ(read(1, "shape"), 12);

    // Forward from FM (any shape) is the first wavetable; stepping onto FM writes shape 0.
    impl().stepWave(+1);
    EXPECT_EQ(read(1, "type"), 0);
    EXPECT_EQ(read(1, "shape"), 0);
    setWave(1, 2, 2);
    impl().stepWave(+1);
    EXPECT_EQ(read(1, "type"), 3);
    EXPECT_EQ(read(1, "shape"), 0);
}

TEST_F(WaveBrowser, AWavetableShapeOutsideTheBankMatchesNothing)
{
    // Shape 30 lies past the 26 bank wavetables, so no row matches and the view stays at the top.
    setWave(1, 0, 30);
    openShapes();
    EXPECT_TRUE(filledRows().empty());
    EXPECT_EQ(viewport().getViewPositionY(), 0);
    // The point lies outside the page, on the dimmer, and the click there closes the page.
    ev->click(windowPoint({20.0f, 700.0f}));  // on the dimmer, outside the page
    ASSERT_EQ(impl().currentPage, ui::EditorPage::None);
    impl().stepWave(+1);
    // Stepping forward from the unmatched shape lands on wavetable 1.
    EXPECT_EQ(read(1, "type"), 0);
    EXPECT_EQ(read(1, "shape"), 1);
}

}  // namespace
}  // namespace vantik::test
