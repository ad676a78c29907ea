// The PRESETS page of the hosted editor driven as a user drives it, with notes sounding: typed searches, the
// arrow keys and Return, clicks on rows, the search field's hint and the mouse wheel, all as real events from
// the X server.

#include "tests/hosted_editor/HostedEditorFixture.h"

#include "editor/EditorLayout.h"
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

// ---- Pictures ----

bool closeColours(juce::Colour p, juce::Colour q, int tolerance)
{
    return std::abs(p.getRed() - q.getRed()) <= tolerance && std::abs(p.getGreen() - q.getGreen()) <= tolerance
           && std::abs(p.getBlue() - q.getBlue()) <= tolerance;
}

// The pixels of a plate rectangle of the window's picture (the window is at the plate's size) that lie within a
// few steps of a colour: close enough for the cores of a text's strokes, too close for the antialiased edges of
// text in another colour.
int pixelsNear(const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    const juce::Image::BitmapData data(picture, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += closeColours(data.getPixelColour(x, y), colour, 8) ? 1 : 0;
    return count;
}

// Whether the content of a plate rectangle in `after` is that of `before` moved up by `shift` pixels: all but a
// few of the rows that stay inside the rectangle match, within a step or two of antialiasing (a stroked path is
// rasterised afresh at its new place).
bool movedUpBy(const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area, int shift)
{
    if (!before.isValid() || !after.isValid() || shift >= area.getHeight())
        return false;
    const juce::Image::BitmapData b(before, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData a(after, juce::Image::BitmapData::readOnly);
    int differingRows = 0;
    for (int y = area.getY(); y < area.getBottom() - shift; ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (!closeColours(a.getPixelColour(x, y), b.getPixelColour(x, y + shift), 3)) {
                ++differingRows;
                break;
            }
    return differingRows <= 2;
}

// How far the content has moved up, for a failure's message: the first shift up to a limit that matches, or -1.
int upwardShift(const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area, int limit)
{
    for (int shift = 0; shift <= limit; ++shift)
        if (movedUpBy(before, after, area, shift))
            return shift;
    return -1;
}

// ---- The page ----

// An instance playing notes, its editor open with PRESETS opened by a click on the preset name. The search
// field's caret blinks and the live displays move, so the window is never still as a whole: every wait is for
// something the test looks for, in a part of the picture, with a generous limit.
struct PresetsPage {
    static constexpr int kLimitMs = 20000;
    static constexpr int kStepMs = 20;

    explicit PresetsPage(int program)
    {
        plugin.instance->setCurrentProgram(program);
        vh::pumpMessages(20);
        audio = std::make_unique<AudioThread>(*plugin.instance);
        window = std::make_unique<vh::EditorWindow>(*plugin.instance);
        if (!window->isOpen())
            return;
        const auto before = window->capture();
        for (const auto& at : vh::clicksForPage(Page::Presets))
            window->click(at);
        // The field's outline is the page's first sign; the list then paints with it.
        opened = waitFor([](const juce::Image& now) { return pixelsNear(now, kSearchField, kOutline) > 1000; });
        opened = opened && waitForChange(before, kPresetViewport).isValid();
    }
    ~PresetsPage()
    {
        window.reset();
        audio.reset();
    }

    // Runs the message loop until the window's picture passes a test; false when it never did.
    template <typename Test>
    bool waitFor(Test&& test)
    {
        for (int waited = 0; waited < kLimitMs; waited += kStepMs) {
            if (test(window->capture()))
                return true;
            vh::pumpMessages(kStepMs);
        }
        return false;
    }
    // Runs the message loop until an area differs from `before`, then until it has stayed the same over a few
    // captures; the last picture, or an invalid one when the area never changed.
    juce::Image waitForChange(const juce::Image& before, juce::Rectangle<int> area)
    {
        if (!waitFor([&](const juce::Image& now) { return !movedUpBy(before, now, area, 0); }))
            return {};
        auto last = window->capture();
        for (int steady = 0, waited = 0; steady < 3 && waited < kLimitMs; waited += 100) {
            vh::pumpMessages(100);
            auto now = window->capture();
            steady = movedUpBy(last, now, area, 0) ? steady + 1 : 0;
            last = now;
        }
        return last;
    }

    // The program the plug-in saves as current.
    int program()
    {
        const auto element = chunkElement(pluginChunk(*plugin.instance));
        return element != nullptr ? element->getIntAttribute("program", -1) : -1;
    }
    // Waits until the program is the expected one; the program it is then.
    int programOnceItIs(int expected)
    {
        for (int waited = 0; waited < kLimitMs && program() != expected; waited += kStepMs)
            vh::pumpMessages(kStepMs);
        return program();
    }
    // A key that moves the list's selection, and the wait until the list shows it.
    bool moveSelection(unsigned long key)
    {
        const auto before = window->capture();
        return vh::pressKey(*window, key) && waitForChange(before, kPresetViewport).isValid();
    }
    // Typed text, and the wait until the list shows its results.
    bool search(const juce::String& text)
    {
        const auto before = window->capture();
        return vh::typeText(*window, text) && waitForChange(before, kPresetViewport).isValid();
    }

    static inline const juce::Colour kOutline{0xffe8683a};
    vh::LoadedPlugin plugin = load();
    std::unique_ptr<AudioThread> audio;
    std::unique_ptr<vh::EditorWindow> window;
    bool opened = false;
};

TEST(HostedPresetBrowser, KeysAfterASearchThatLeavesOutTheCurrentProgramStartAtTheFirstResult)
{
    const auto results = programsOf(rowsFor("bass"));
    ASSERT_GE(results.size(), 3u);
    ASSERT_EQ(std::count(results.begin(), results.end(), kLastProgram), 0) << "the search must leave it out";

    PresetsPage page(kLastProgram);
    ASSERT_TRUE(page.opened);
    ASSERT_EQ(page.program(), kLastProgram);
    ASSERT_TRUE(page.search("bass"));
    EXPECT_TRUE(page.moveSelection(kDown));
    EXPECT_TRUE(page.moveSelection(kDown));
    EXPECT_TRUE(page.moveSelection(kUp));
    ASSERT_TRUE(vh::pressKey(*page.window, kReturn));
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
    ASSERT_TRUE(page.opened);
    page.window->click(kPresetViewport.getTopLeft().toFloat() + juce::Point<float>(120.0f, kRowHeight * (row + 0.5f)));
    ASSERT_EQ(page.programOnceItIs(programs[clicked]), programs[clicked]);
    EXPECT_TRUE(page.moveSelection(kDown));
    ASSERT_TRUE(vh::pressKey(*page.window, kReturn));
    EXPECT_EQ(page.programOnceItIs(programs[clicked + 1]), programs[clicked + 1])
        << "Down and Return after the click load the program after the clicked one ("
        << page.plugin.instance->getProgramName(programs[clicked + 1]) << ")";
}

// The field has the keyboard focus all the while the page is open; its hint shows whenever its text is empty.
TEST(HostedPresetBrowser, TheSearchHintShowsInTheEmptyFocusedField)
{
    const juce::Colour hint(0xffc9a882);
    constexpr int kSomeStrokes = 20;
    PresetsPage page(0);
    ASSERT_TRUE(page.opened);
    const auto hintShown = [hint](const juce::Image& now) {
        return pixelsNear(now, kSearchField, hint) > kSomeStrokes;
    };
    const auto hintGone = [hint](const juce::Image& now) { return pixelsNear(now, kSearchField, hint) == 0; };

    EXPECT_TRUE(page.waitFor(hintShown)) << keepPicture(page.window->capture(), "search-hint-empty");
    ASSERT_TRUE(vh::typeText(*page.window, "x"));
    EXPECT_TRUE(page.waitFor(hintGone)) << keepPicture(page.window->capture(), "search-hint-typed");
    ASSERT_TRUE(vh::pressKey(*page.window, kBackSpace));
    EXPECT_TRUE(page.waitFor(hintShown)) << "emptied again: "
                                         << keepPicture(page.window->capture(), "search-hint-emptied");
}

// Each notch of a real wheel scrolls a list by one row (28 pixels) at least; notches add up, and turning back
// returns. The preset list and the wave list scroll alike.
TEST(HostedPresetBrowser, EachWheelNotchScrollsTheListsByARow)
{
    PresetsPage page(0);
    ASSERT_TRUE(page.opened);
    // The first wavetable, so that SHAPES, like PRESETS on "Init", opens at the top of its list.
    for (const char* id : {"osc1.type", "osc1.shape"})
        page.plugin.instance->getParameters()[vantik::findParamSpec(id)]->setValueNotifyingHost(0.0f);

    const auto scrollsByRows = [&page](const char* list, juce::Rectangle<int> viewport) {
        const auto top = page.window->capture();
        const auto centre = viewport.toFloat().getCentre();
        const auto movedBy = [&](int shift) {
            return page.waitFor([&](const juce::Image& now) { return movedUpBy(top, now, viewport, shift); });
        };
        const auto failure = [&](const char* what) {
            const auto now = page.window->capture();
            return juce::String(list) + ", " + what + ": moved by " + juce::String(upwardShift(top, now, viewport, 200))
                   + ", " + keepPicture(now, juce::String("wheel-") + list);
        };
        ASSERT_TRUE(vh::turnWheel(*page.window, centre, -1));
        EXPECT_TRUE(movedBy(kRowHeight)) << failure("one notch");
        ASSERT_TRUE(vh::turnWheel(*page.window, centre, -4));
        EXPECT_TRUE(movedBy(5 * kRowHeight)) << failure("five notches");
        ASSERT_TRUE(vh::turnWheel(*page.window, centre, 5));
        EXPECT_TRUE(movedBy(0)) << failure("five notches back");
    };

    scrollsByRows("presets", kPresetViewport);
    const auto before = page.window->capture();
    ASSERT_TRUE(vh::pressKey(*page.window, kEscape));
    for (const auto& at : vh::clicksForPage(Page::Shapes))
        page.window->click(at);
    ASSERT_TRUE(page.waitForChange(before, kWaveViewport).isValid());
    scrollsByRows("waves", kWaveViewport);
}

}  // namespace
}  // namespace vantik::testing_host
