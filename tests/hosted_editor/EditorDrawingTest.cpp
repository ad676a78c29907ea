// The hosted editor's drawing as the screen shows it: modulation rings whole inside their knob, framed pictures
// without seams at any window size, the equaliser's thumbs where their bars end, and the effects' value texts.

#include "tests/hosted_editor/HostedEditorFixture.h"
#include "tests/hosted_editor/HostedPointer.h"

#include "editor/EditorLayout.h"
#include "editor/EditorPage.h"
#include "patch/ParamSpec.h"
#include "patch/PatchText.h"
#include "tools/host/lib/EditorPageClicks.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;
namespace Page = vantik::ui::EditorPage;

void setHostValue(juce::AudioPluginInstance& instance, const char* id, float normalised)
{
    instance.getParameters()[vantik::findParamSpec(id)]->setValueNotifyingHost(normalised);
}

// Restores the instance's own state with its patch changed, as a host restoring a session would.
void restoreWithPatch(juce::AudioPluginInstance& instance, const std::function<void(Patch&)>& change)
{
    auto element = chunkElement(pluginChunk(instance));
    ASSERT_NE(element, nullptr);
    Patch patch;
    ASSERT_TRUE(patchFromText(element->getStringAttribute("patch").toStdString(), patch));
    change(patch);
    element->setAttribute("patch", juce::String(patchToText(patch)));
    restorePluginChunk(instance, chunkOf(*element));
}

int brightness(juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

// ---- Rings ----

// The CUTOFF knob, first of the main row's eleven, and its dial's centre (the middle of the knob's width, the
// middle of its height above the 22-pixel caption strip).
const juce::Rectangle<int> kCutoffKnob((L::kKnobRowSpan - L::kKnobPitchX * 11) / 2, L::kMainKnobRowY, L::kKnobWidth,
                                       L::kKnobHeight);
const juce::Point<float> kCutoffCentre((float) kCutoffKnob.getCentreX(),
                                       (float) kCutoffKnob.getY() + (float) (L::kKnobHeight - 22) / 2.0f);

// Ring colours that nothing else on the main surface comes near: blue, purple and pink against warm browns.
struct RingColour {
    int source;
    const char* name;
    bool (*matches)(juce::Colour);
};
const RingColour kRingColours[] = {
    {ModSource::Slot1, "blue",
     [](juce::Colour c) { return c.getBlue() - c.getRed() >= 20 && c.getGreen() - c.getRed() >= 12; }},
    {ModSource::Slot3, "purple",
     [](juce::Colour c) { return c.getBlue() - c.getGreen() >= 18 && c.getRed() >= c.getGreen(); }},
    {ModSource::Slot4, "pink",
     [](juce::Colour c) { return c.getRed() - c.getGreen() >= 30 && c.getBlue() - c.getGreen() >= 8; }},
};

// Whether a ray from the dial's centre at `degrees` (clockwise from twelve o'clock) meets a pixel of the colour
// anywhere beyond the dial's face.
bool rayMeets(const juce::Image& picture, float degrees, const RingColour& colour)
{
    const float a = degrees * juce::MathConstants<float>::pi / 180.0f;
    for (float r = 30.0f; r <= 70.0f; r += 0.25f) {
        const int x = juce::roundToInt(kCutoffCentre.x + r * std::sin(a));
        const int y = juce::roundToInt(kCutoffCentre.y - r * std::cos(a));
        if (picture.getBounds().contains(x, y) && colour.matches(picture.getPixelAt(x, y)))
            return true;
    }
    return false;
}

TEST(HostedEditorDrawing, EveryRingOfAFullyRoutedKnobIsDrawnWhole)
{
    // The value at twelve o'clock; depths of 1 reach 135 degrees to one side, so the outer rings pass the knob's
    // top and its left or right side, where the knob's edge would cut them.
    struct Case {
        const char* what;
        float depths[kRoutesPerDest];
    };
    const Case cases[] = {
        {"outer rings clockwise", {-1.0f, 1.0f, 1.0f}},
        {"outer rings anticlockwise", {1.0f, -1.0f, -1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto plugin = load();
        ASSERT_NE(plugin.instance, nullptr);
        restoreWithPatch(*plugin.instance, [&](Patch& patch) {
            for (int i = 0; i < kRoutesPerDest; ++i)
                patch.route[ModDest::FilterCutoff][i] = {kRingColours[i].source, c.depths[i]};
        });
        setHostValue(*plugin.instance, "filter.cutoff", 0.5f);

        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        window.movePointerAway();
        window.settle();
        const auto picture = window.capture();
        ASSERT_EQ(picture.getWidth(), vh::kPlateWidth);
        keepForLooking(picture.getClippedImage(kCutoffKnob.expanded(12)), juce::String("rings ") + c.what);

        for (int i = 0; i < kRoutesPerDest; ++i) {
            const float span = 135.0f * c.depths[i];
            int missing = 0;
            juce::String where;
            // Every ray inside the ring's span, leaving out its flat ends.
            for (float t = 3.0f; t <= 132.0f; t += 1.5f) {
                const float degrees = std::copysign(t, span);
                if (!rayMeets(picture, degrees, kRingColours[i])) {
                    ++missing;
                    where << juce::String(degrees, 1) << " ";
                }
            }
            EXPECT_EQ(missing, 0) << "cell " << i << " (" << kRingColours[i].name << ") is missing at degrees " << where
                                  << ": " << keepPicture(picture, "rings");
        }
    }
}

// ---- Nine-patch seams ----

// One cell edge of a nine-patch on the plate: a vertical edge at x from y0 to y1, or a horizontal one at y from x0
// to x1, where the picture on both sides is frame and no text.
struct CellEdge {
    bool vertical;
    float at;
    float from, to;
};

// The mean brightness of a device line (a column when vertical) between two device positions.
double lineMean(const juce::Image& picture, bool vertical, int line, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i <= to; ++i)
        sum += brightness(vertical ? picture.getPixelAt(line, i) : picture.getPixelAt(i, line));
    return sum / std::max(1, to - from + 1);
}

// The lines at and beside the edge that are darker or lighter than both their neighbours by more than 1 % of
// their brightness (and a quarter step): a seam the edge leaves. The art's own texture stays well below that,
// a seam in the dark panel frame lies about 3 % below its neighbours, one across the bright pill about 7 %.
juce::String seamsAlong(const juce::Image& picture, float scale, const CellEdge& edge)
{
    const int centre = (int) std::floor(edge.at * scale);
    const int from = (int) std::ceil(edge.from * scale) + 2, to = (int) std::floor(edge.to * scale) - 2;
    juce::String seams;
    for (int line = centre - 1; line <= centre + 1; ++line) {
        const double before = lineMean(picture, edge.vertical, line - 1, from, to);
        const double here = lineMean(picture, edge.vertical, line, from, to);
        const double after = lineMean(picture, edge.vertical, line + 1, from, to);
        const double tolerance = 0.01 * (before + after) / 2.0 + 0.25;
        if (here < std::min(before, after) - tolerance || here > std::max(before, after) + tolerance)
            seams << (edge.vertical ? "column " : "row ") << line << " (" << juce::String(before, 0) << " "
                  << juce::String(here, 0) << " " << juce::String(after, 0) << "); ";
    }
    return seams;
}

// The interior cell edges of a nine-patch over a plate rectangle, each checked where it crosses the border bands
// only (the middle holds the page's content, the top band of a page its title).
std::vector<CellEdge> interiorEdges(juce::Rectangle<float> r, float left, float top, float right, float bottom,
                                    bool checkTopBand)
{
    const float sx = r.getWidth() < left + right ? r.getWidth() / (left + right) : 1.0f;
    const float sy = r.getHeight() < top + bottom ? r.getHeight() / (top + bottom) : 1.0f;
    const float x1 = r.getX() + left * sx, x2 = r.getRight() - right * sx;
    const float y1 = r.getY() + top * sy, y2 = r.getBottom() - bottom * sy;
    std::vector<CellEdge> edges;
    for (const float x : {x1, x2}) {
        if (checkTopBand)
            edges.push_back({true, x, r.getY(), y1});
        edges.push_back({true, x, y2, r.getBottom()});
    }
    for (const float y : {y1, y2}) {
        if (y2 - y1 < 1.0f && y != y1)
            continue;  // no middle row: one edge between the top and bottom rows
        edges.push_back({false, y, r.getX(), x1});
        edges.push_back({false, y, x2, r.getRight()});
    }
    return edges;
}

TEST(HostedEditorDrawing, FramedPicturesShowNoSeamsAtInBetweenSizes)
{
    struct Size {
        const char* what;
        int width;
        float contentScale;
    };
    // 1280 places every cell edge on a whole pixel: the check must find nothing in the art itself there.
    const Size sizes[] = {{"1280 wide", 1280, 1.0f},
                          {"980 wide", 980, 1.0f},
                          {"1102 wide", 1102, 1.0f},
                          {"content scale 1.25", 1280, 1.25f}};
    const auto pill = L::kOscOn.toFloat();
    const auto gear = L::kPageRects[Page::Gear].toFloat();

    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.what);
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        window.resize(size.width, juce::roundToInt((float) size.width * 720.0f / 1280.0f));
        if (size.contentScale != 1.0f)
            window.setScale(size.contentScale);
        window.movePointerAway();
        window.settle();
        const float scale = (float) window.width() / (float) vh::kPlateWidth;
        ASSERT_NEAR(scale, (float) size.width * size.contentScale / (float) vh::kPlateWidth, 0.002f);

        // The ON pill of the main surface (16-pixel borders, squeezed to its 28-pixel height).
        const auto surface = window.capture();
        keepForLooking(surface, juce::String("main ") + size.what);
        for (const auto& edge : interiorEdges(pill, 16, 16, 16, 16, true))
            EXPECT_EQ(seamsAlong(surface, scale, edge), "")
                << "the pill's edge at " << edge.at << ": " << keepPicture(surface, "seams");

        // The GEAR page's panel frame (borders 24, 48, 24, 24).
        for (const auto& at : vh::clicksForPage(Page::Gear))
            ASSERT_TRUE(window.click(at));
        window.movePointerAway();
        window.settle();
        const auto page = window.capture();
        keepForLooking(page, juce::String("gear page ") + size.what);
        for (const auto& edge : interiorEdges(gear, 24, 48, 24, 24, false))
            EXPECT_EQ(seamsAlong(page, scale, edge), "")
                << "the frame's edge at " << edge.at << ": " << keepPicture(page, "seams");
    }
}

// ---- Equaliser faders ----

const juce::Colour kTrack{0xff5a4034};
const juce::Colour kBar{0xffe8683a};
const juce::Colour kThumb{0xfff0d7b0};

bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// One fader's column as the screen shows it.
struct FaderColumn {
    int x = 0;
    int trackTop = -1, trackBottom = -1;  // the first and last pixel of track or bar
    int barTop = -1, barBottom = -1;      // the first and last pixel of the bar, -1 without one
    double thumbCentre = -1.0;            // the mean row of the thumb's pixels, -1 without one
};

bool trackLike(juce::Colour c) { return near(c, kTrack, 10) || near(c, kBar, 10); }
bool thumbLike(juce::Colour c) { return near(c, kThumb, 12); }

// The longest stretch of a column made of track, bar and thumb, with gaps of at most two pixels (the thumb's
// antialiased rim).
juce::Range<int> faderStretch(const juce::Image& picture, int x, juce::Range<int> rows)
{
    juce::Range<int> longest, current;
    int gap = 0;
    for (int y = rows.getStart(); y < rows.getEnd(); ++y) {
        const auto c = picture.getPixelAt(x, y);
        if (trackLike(c) || thumbLike(c)) {
            current = current.isEmpty() ? juce::Range<int>(y, y + 1) : current.withEnd(y + 1);
            gap = 0;
        } else if (!current.isEmpty() && ++gap > 2) {
            current = {};
        }
        if (current.getLength() > longest.getLength())
            longest = current;
    }
    return longest;
}

// The faders inside an area: runs of columns with a long stretch of fader, each measured in its middle column.
std::vector<FaderColumn> faderColumns(const juce::Image& picture, juce::Rectangle<int> area)
{
    constexpr int kLongStretch = 30;
    const juce::Range<int> rows(area.getY(), area.getBottom());
    std::vector<FaderColumn> faders;
    int runStart = -1;
    for (int x = area.getX(); x <= area.getRight(); ++x) {
        const bool isFader = x < area.getRight() && faderStretch(picture, x, rows).getLength() >= kLongStretch;
        if (isFader && runStart < 0)
            runStart = x;
        if (isFader || runStart < 0)
            continue;
        FaderColumn f;
        f.x = (runStart + x - 1) / 2;
        runStart = -1;
        const auto stretch = faderStretch(picture, f.x, rows);
        double thumbRows = 0.0, thumbCount = 0.0;
        for (int y = stretch.getStart(); y < stretch.getEnd(); ++y) {
            const auto c = picture.getPixelAt(f.x, y);
            if (thumbLike(c)) {
                thumbRows += y;
                ++thumbCount;
            }
            if (trackLike(c)) {
                f.trackTop = f.trackTop < 0 ? y : f.trackTop;
                f.trackBottom = y;
            }
            if (near(c, kBar, 10)) {
                f.barTop = f.barTop < 0 ? y : f.barTop;
                f.barBottom = y;
            }
        }
        f.thumbCentre = thumbCount > 0 ? thumbRows / thumbCount : -1.0;
        faders.push_back(f);
    }
    return faders;
}

TEST(HostedEditorDrawing, EqualiserThumbsSitWhereTheirBarsEnd)
{
    // Bands in turn at -12, 0 and +12 dB (normalised 0, 0.5, 1).
    const float gains[] = {-12.0f, 0.0f, 12.0f};
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    for (int band = 1; band <= 12; ++band)
        setHostValue(*plugin.instance, ("eq.g" + std::to_string(band)).c_str(),
                     (gains[(band - 1) % 3] + 12.0f) / 24.0f);

    vh::EditorWindow window(*plugin.instance);
    ASSERT_TRUE(window.isOpen());
    window.settle();
    for (const auto& at : vh::clicksForPage(Page::Fx))
        ASSERT_TRUE(window.click(at));
    window.movePointerAway();
    window.settle();
    const auto picture = window.capture();
    keepForLooking(picture, "fx faders at -12, 0 and +12 dB");

    // The strip lies in the top part of the FX page.
    const auto fx = L::kFxPanelRect;
    const auto faders = faderColumns(picture, fx.withHeight(fx.getHeight() / 2));
    ASSERT_EQ(faders.size(), 12u) << keepPicture(picture, "faders");

    // Every track has the same length: the flat faders show where a bar starts and how far it can reach.
    const auto& flat = faders[1];
    const double start = (flat.trackTop + flat.trackBottom) / 2.0;
    constexpr double kPixel = 1.5;
    for (size_t k = 0; k < faders.size(); ++k) {
        const auto& f = faders[k];
        const float gain = gains[k % 3];
        SCOPED_TRACE(testing::Message() << "band " << k + 1 << " at " << gain << " dB");
        ASSERT_GE(f.thumbCentre, 0.0) << "no thumb in column " << f.x << ": " << keepPicture(picture, "faders");
        if (gain == 0.0f) {
            EXPECT_EQ(f.barTop, -1) << "no bar at 0 dB";
            EXPECT_NEAR(f.thumbCentre, start, kPixel) << "the thumb sits where a bar would start";
        } else if (gain > 0.0f) {
            EXPECT_NEAR(f.barBottom, start, kPixel) << "the bar starts at the track's middle";
            EXPECT_NEAR(f.thumbCentre, flat.trackTop, kPixel) << "the bar ends at the track's top, under the thumb";
        } else {
            EXPECT_NEAR(f.barTop, start, kPixel) << "the bar starts at the track's middle";
            EXPECT_NEAR(f.thumbCentre, flat.trackBottom, kPixel)
                << "the bar ends at the track's bottom, under the thumb";
        }
    }
}

// ---- Value texts ----

// The value text's own pixels in a knob's strip above its caption: the text's orange, even where the small face
// blends it half into the dark panel beneath.
std::vector<bool> valueTextPixels(const juce::Image& strip)
{
    std::vector<bool> mask;
    for (int y = 0; y < strip.getHeight(); ++y)
        for (int x = 0; x < strip.getWidth(); ++x) {
            const auto c = strip.getPixelAt(x, y);
            mask.push_back(c.getRed() >= 60 && c.getRed() - c.getBlue() >= 25);
        }
    return mask;
}

// An effect slot's A parameter at the same value as the slot's MIX, hovered on the FX page: both texts are the
// bare number, drawn alike, whatever the slot's effect (no effect parameter is a time, nor in any unit), at the
// design size and at twice it.
TEST(HostedEditorDrawing, EffectParametersReadAsBareNumbers)
{
    struct Slot {
        int number;
        float type;  // normalised: 0 off, 1/3 chorus, 2/3 delay, 1 reverb
    };
    const Slot slots[] = {{1, 2.0f / 3.0f}, {3, 1.0f / 3.0f}};
    // Knob k of a slot's row in the FX grid, on the plate.
    const auto knobOnFxPage = [](int slot, int k) {
        const auto& page = L::kFxPanelRect;
        return juce::Rectangle<int>(page.getX() + 14 + L::kGridMargin + L::kKnobPitchX * k,
                                    page.getY() + 306 + L::kGridMargin + L::kKnobPitchY * (slot - 1), L::kKnobWidth,
                                    L::kKnobHeight);
    };
    for (const int width : {vh::kPlateWidth, 2 * vh::kPlateWidth}) {
        SCOPED_TRACE(width);
        auto plugin = load();
        ASSERT_NE(plugin.instance, nullptr);
        for (const auto& slot : slots) {
            const juce::String id = "fx" + juce::String(slot.number);
            setHostValue(*plugin.instance, (id + ".type").toRawUTF8(), slot.type);
            setHostValue(*plugin.instance, (id + ".mix").toRawUTF8(), 0.4f);
            setHostValue(*plugin.instance, (id + ".a").toRawUTF8(), 0.4f);
        }
        AudioThread audio(*plugin.instance);
        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        window.resize(width, width * vh::kPlateHeight / vh::kPlateWidth);
        ASSERT_EQ(window.width(), width);
        HostedPointer pointer(window);
        ASSERT_TRUE(pointer.usable());
        for (const auto& at : vh::clicksForPage(Page::Fx))
            ASSERT_TRUE(window.click(at));

        // Hovered near the top of its dial (its tooltip then opens well above), a knob shows its value text in
        // the 16 pixels above the caption strip; a busy machine may take a while to draw it.
        const int scale = width / vh::kPlateWidth;
        const auto shownText = [scale](const juce::Image& strip) {
            const auto mask = valueTextPixels(strip);
            return std::count(mask.begin(), mask.end(), true) > 12 * scale * scale;
        };
        const auto hoveredText = [&](juce::Rectangle<int> knob) {
            pointer.moveTo(knob.getTopLeft().toFloat() + juce::Point<float>((float) L::kKnobWidth / 2.0f, 15.0f));
            const auto strip = knob.withTrimmedTop(L::kKnobHeight - 22 - 16).withHeight(16).toFloat();
            auto picture = steadyPicture(window, strip);
            for (int waited = 0; waited < 10000 && !shownText(picture); waited += 100) {
                vh::pumpMessages(100);
                picture = steadyPicture(window, strip);
            }
            return picture;
        };
        for (const auto& slot : slots) {
            SCOPED_TRACE("slot " + std::to_string(slot.number));
            const auto mix = hoveredText(knobOnFxPage(slot.number, 1));
            const auto a = hoveredText(knobOnFxPage(slot.number, 2));
            ASSERT_TRUE(shownText(mix) && shownText(a))
                << "no value text shown: " << keepPicture(a, "fx-a-text") << " / " << keepPicture(mix, "fx-mix-text");
            const auto mixText = valueTextPixels(mix), aText = valueTextPixels(a);
            int differing = 0;
            for (size_t i = 0; i < mixText.size(); ++i)
                differing += mixText[i] != aText[i] ? 1 : 0;
            EXPECT_LE(differing, 6 * scale * scale)
                << keepPicture(a, "fx-a-text") << " / " << keepPicture(mix, "fx-mix-text");
            keepForLooking(window.capture(), "fx-page-" + juce::String(width) + "-a" + juce::String(slot.number));
        }
        pointer.away();
    }
}

}  // namespace
}  // namespace vantik::testing_host
