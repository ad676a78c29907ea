// The PRESETS page of the hosted editor driven as a user drives it, with notes sounding: typed searches, the
// arrow keys and Return, clicks on rows, the search field's hint and the mouse wheel, all as real events from
// the X server.

#include "tests/hosted_editor/HostedEditorFixture.h"

#include "editor/EditorPage.h"
#include "patch/FactoryPreset.h"
#include "patch/ParamSpec.h"
#include "tools/host/lib/EditorInput.h"
#include "tools/host/lib/EditorPageClicks.h"

#include <algorithm>

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace Page = vantik::ui::EditorPage;

constexpr unsigned long kUp = 0xff52, kDown = 0xff54, kReturn = 0xff0d, kBackSpace = 0xff08, kEscape = 0xff1b;
constexpr int kRowHeight = 28;
constexpr int kLastProgram = 190;

// On the plate: the search field and the list's viewport of PRESETS (200, 70, 880, 560), and the viewport of
// SHAPES (280, 108, 720, 520).
const juce::Rectangle<int> kSearchField{220, 120, 840, 28};
const juce::Rectangle<int> kPresetViewport{214, 156, 852, 462};
const juce::Rectangle<int> kWaveViewport{294, 156, 692, 460};

// A row of the list as the Part lays it out: a program's row or a heading (program -1).
struct ListedRow {
    int program;
    juce::String category, bank;
};

// The rows a search gives, in the order the list shows them: by category ("Init" first, the others ignoring
// case), then by bank (ignoring case), then in factory order; a heading before each category and each bank.
std::vector<ListedRow> rowsFor(const juce::String& search)
{
    std::vector<ListedRow> found;
    if (juce::String("Init").containsIgnoreCase(search))
        found.push_back({0, "Init", {}});
    const auto& factory = vantik::getFactoryPresets();
    for (size_t i = 0; i < factory.size(); ++i) {
        const juce::String name(factory[i].name), category(factory[i].category), bank(factory[i].subCategory);
        if (name.containsIgnoreCase(search) || category.containsIgnoreCase(search) || bank.containsIgnoreCase(search))
            found.push_back({(int) i + 1, category, bank});
    }
    std::stable_sort(found.begin(), found.end(), [](const ListedRow& a, const ListedRow& b) {
        if ((a.category == "Init") != (b.category == "Init"))
            return a.category == "Init";
        if (const int c = a.category.compareIgnoreCase(b.category); c != 0)
            return c < 0;
        return a.bank.compareIgnoreCase(b.bank) < 0;
    });
    std::vector<ListedRow> rows;
    for (size_t i = 0; i < found.size(); ++i) {
        const bool newCategory = i == 0 || found[i].category != found[i - 1].category;
        if (newCategory)
            rows.push_back({-1, found[i].category, {}});
        if (found[i].bank.isNotEmpty() && (newCategory || found[i].bank != found[i - 1].bank))
            rows.push_back({-1, found[i].category, found[i].bank});
        rows.push_back(found[i]);
    }
    return rows;
}

std::vector<int> programsOf(const std::vector<ListedRow>& rows)
{
    std::vector<int> programs;
    for (const auto& row : rows)
        if (row.program >= 0)
            programs.push_back(row.program);
    return programs;
}

// An instance playing notes, its editor open with PRESETS opened by a click on the preset name.
struct PresetsPage {
    explicit PresetsPage(int program)
    {
        plugin.instance->setCurrentProgram(program);
        vh::pumpMessages(20);
        audio = std::make_unique<AudioThread>(*plugin.instance);
        window = std::make_unique<vh::EditorWindow>(*plugin.instance);
        // The search field's caret blinks and the displays move: the window never stands still, so it gets a
        // fixed time to paint instead of waiting for a steady picture.
        vh::pumpMessages(kPaintMs);
        for (const auto& at : vh::clicksForPage(Page::Presets))
            window->click(at);
        vh::pumpMessages(kPaintMs);
    }
    ~PresetsPage()
    {
        window.reset();
        audio.reset();
    }

    // The program the plug-in saves as current.
    int program()
    {
        const auto element = chunkElement(pluginChunk(*plugin.instance));
        return element != nullptr ? element->getIntAttribute("program", -1) : -1;
    }
    // Waits until the program is the expected one (the keys' work is done on the message thread).
    int programOnceItIs(int expected)
    {
        for (int i = 0; i < 300 && program() != expected; ++i)
            vh::pumpMessages(10);
        return program();
    }
    void press(std::initializer_list<unsigned long> keys)
    {
        for (auto key : keys)
            ASSERT_TRUE(vh::pressKey(*window, key));
    }
    void type(const juce::String& text)
    {
        ASSERT_TRUE(vh::typeText(*window, text));
        vh::pumpMessages(kPaintMs);
    }

    static constexpr int kPaintMs = 300;
    vh::LoadedPlugin plugin = load();
    std::unique_ptr<AudioThread> audio;
    std::unique_ptr<vh::EditorWindow> window;
};

TEST(HostedPresetBrowser, KeysAfterASearchThatLeavesOutTheCurrentProgramStartAtTheFirstResult)
{
    const auto results = programsOf(rowsFor("bass"));
    ASSERT_GE(results.size(), 3u);
    ASSERT_EQ(std::count(results.begin(), results.end(), kLastProgram), 0) << "the search must leave it out";

    PresetsPage page(kLastProgram);
    ASSERT_TRUE(page.window->isOpen());
    ASSERT_EQ(page.program(), kLastProgram);
    page.type("bass");
    page.press({kDown, kDown, kUp, kReturn});
    EXPECT_EQ(page.programOnceItIs(results[1]), results[1]) << "Down, Down, Up and Return load the second result ("
                                                            << page.plugin.instance->getProgramName(results[1]) << ")";
}

// A click loads the row's program and moves the keyboard selection there: Down then goes on from it.
TEST(HostedPresetBrowser, KeysGoOnFromTheClickedRow)
{
    const auto rows = rowsFor("");
    const auto programs = programsOf(rows);
    const int clicked = 3;  // the fourth program of the list, the third below "Init"
    int row = 0;
    while (rows[(size_t) row].program != programs[clicked])
        ++row;
    ASSERT_LT(kRowHeight * (row + 1), kPresetViewport.getHeight()) << "in view without scrolling";

    PresetsPage page(0);
    ASSERT_TRUE(page.window->isOpen());
    page.window->click(kPresetViewport.getTopLeft().toFloat() + juce::Point<float>(120.0f, kRowHeight * (row + 0.5f)));
    ASSERT_EQ(page.programOnceItIs(programs[clicked]), programs[clicked]);
    page.press({kDown, kReturn});
    EXPECT_EQ(page.programOnceItIs(programs[clicked + 1]), programs[clicked + 1])
        << "Down and Return after the click load the program after the clicked one ("
        << page.plugin.instance->getProgramName(programs[clicked + 1]) << ")";
}

// The pixels of a plate rectangle of the window's picture (the window is at the plate's size) that lie within a
// few steps of a colour: close enough for the cores of a text's strokes, too close for the antialiased edges of
// text in another colour.
int pixelsNear(const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour)
{
    constexpr int kTolerance = 8;
    int count = 0;
    const juce::Image::BitmapData data(picture, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) {
            const auto p = data.getPixelColour(x, y);
            count += std::abs(p.getRed() - colour.getRed()) <= kTolerance
                             && std::abs(p.getGreen() - colour.getGreen()) <= kTolerance
                             && std::abs(p.getBlue() - colour.getBlue()) <= kTolerance
                         ? 1
                         : 0;
        }
    return count;
}

// The field has the keyboard focus all the while the page is open; its hint shows whenever its text is empty.
TEST(HostedPresetBrowser, TheSearchHintShowsInTheEmptyFocusedField)
{
    const juce::Colour hint(0xffc9a882);
    constexpr int kSomeStrokes = 20;
    PresetsPage page(0);
    ASSERT_TRUE(page.window->isOpen());
    const auto count = [&page, hint] { return pixelsNear(page.window->capture(), kSearchField, hint); };

    const int empty = count();
    EXPECT_GT(empty, kSomeStrokes) << keepPicture(page.window->capture(), "search-hint-empty");
    page.type("x");
    EXPECT_EQ(count(), 0) << keepPicture(page.window->capture(), "search-hint-typed");
    page.press({kBackSpace});
    vh::pumpMessages(PresetsPage::kPaintMs);
    EXPECT_GT(count(), kSomeStrokes) << "emptied again: " << keepPicture(page.window->capture(), "search-hint-emptied");
}

// How far the content of a plate rectangle has moved up from one picture to the next: the shift, up to a limit,
// under which the later picture matches the earlier one best; -1 when none matches (most rows differ).
int upwardShift(const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area, int limit)
{
    const juce::Image::BitmapData b(before, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData a(after, juce::Image::BitmapData::readOnly);
    int best = -1;
    long fewest = -1;
    for (int shift = 0; shift <= limit; ++shift) {
        long differing = 0;
        for (int y = area.getY(); y < area.getBottom() - shift; ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                differing += a.getPixelColour(x, y) != b.getPixelColour(x, y + shift) ? 1 : 0;
        if (fewest < 0 || differing < fewest) {
            fewest = differing;
            best = shift;
        }
    }
    return fewest * 20 < (long) area.getWidth() * area.getHeight() ? best : -1;
}

// Each notch of a real wheel scrolls a list by one row (28 pixels) at least; notches add up, and turning back
// returns. The preset list and the wave list scroll alike.
TEST(HostedPresetBrowser, EachWheelNotchScrollsTheListsByARow)
{
    PresetsPage page(0);
    ASSERT_TRUE(page.window->isOpen());
    // The first wavetable, so that SHAPES, like PRESETS on "Init", opens at the top of its list.
    for (const char* id : {"osc1.type", "osc1.shape"})
        page.plugin.instance->getParameters()[vantik::findParamSpec(id)]->setValueNotifyingHost(0.0f);

    const auto turn = [&page](juce::Rectangle<int> viewport, int notches) {
        EXPECT_TRUE(vh::turnWheel(*page.window, viewport.toFloat().getCentre(), notches));
        vh::pumpMessages(PresetsPage::kPaintMs);
        return page.window->capture();
    };
    const auto scrollsByRows = [&turn, &page](const char* list, juce::Rectangle<int> viewport) {
        const auto top = page.window->capture();
        const auto oneNotch = turn(viewport, -1);
        EXPECT_EQ(upwardShift(top, oneNotch, viewport, 80), kRowHeight)
            << list << ": " << keepPicture(oneNotch, juce::String("wheel-one-notch-") + list);
        const auto fiveNotches = turn(viewport, -4);
        EXPECT_EQ(upwardShift(top, fiveNotches, viewport, 200), 5 * kRowHeight)
            << list << ": " << keepPicture(fiveNotches, juce::String("wheel-five-notches-") + list);
        EXPECT_EQ(upwardShift(top, turn(viewport, 5), viewport, 0), 0) << list << ": back at the top";
    };

    scrollsByRows("presets", kPresetViewport);
    page.press({kEscape});
    for (const auto& at : vh::clicksForPage(Page::Shapes))
        page.window->click(at);
    vh::pumpMessages(PresetsPage::kPaintMs);
    scrollsByRows("waves", kWaveViewport);
}

}  // namespace
}  // namespace vantik::testing_host
