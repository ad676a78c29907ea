// A knob's right-click menu in the hosted editor, worked by the real pointer at the window's sizes and at a content
// scale, with notes playing: a press held a moment and let go without moving opens the menu beside the pointer and
// chooses nothing; moving onto an item and clicking it still runs that item.

#include "tests/hosted_editor/HostedEditorFixture.h"
#include "tests/hosted_editor/HostedPointer.h"

#include "editor/EditorLayout.h"
#include "patch/ParamSpec.h"
#include "patch/PatchText.h"

#include <cstdlib>

namespace vantik::testing_host {
namespace {
namespace vh = vantik::host;
namespace L = vantik::ui::layout;

constexpr int kCutoff = 0, kRes = 1;  // in the main row
constexpr int kHeldMs = 900;          // a press held as a hand holds it before letting go
// A choice the menu took from the release would have run by then: its timer looks at the button 20 times a second.
constexpr int kTimeForAChoiceMs = 400;
// The menu opens beside the pointer, not further than this many design units away.
constexpr float kBesideUnits = 12.0f;

juce::Point<float> mainRowDial(int k)
{
    const int x0 = (L::kKnobRowSpan - L::kKnobPitchX * 11) / 2;
    return {(float) (x0 + L::kKnobPitchX * k + L::kKnobWidth / 2), (float) L::kMainKnobRowY + 49.0f};
}

vantik::Patch savedPatch(juce::AudioPluginInstance& instance)
{
    vantik::Patch patch;
    vantik::patchFromText(savedPatchText(instance), patch);
    return patch;
}

void restorePatch(juce::AudioPluginInstance& instance, const vantik::Patch& patch)
{
    auto element = chunkElement(pluginChunk(instance));
    element->setAttribute("patch", fromStd(vantik::patchToText(patch)));
    restorePluginChunk(instance, chunkOf(*element), 200);
}

const vantik::ParamSpec& spec(const char* id) { return vantik::getParamSpecs()[(size_t) vantik::findParamSpec(id)]; }

// What the two knobs under test hold: their values and their destinations' routes.
struct KnobState {
    float cutoff = 0.0f, res = 0.0f;
    vantik::ModRoute cutoffRoutes[vantik::kRoutesPerDest], resRoutes[vantik::kRoutesPerDest];

    static KnobState of(const vantik::Patch& patch)
    {
        KnobState s;
        s.cutoff = vantik::readParamValue(patch, spec("filter.cutoff"));
        s.res = vantik::readParamValue(patch, spec("filter.res"));
        for (int k = 0; k < vantik::kRoutesPerDest; ++k) {
            s.cutoffRoutes[k] = patch.route[vantik::ModDest::FilterCutoff][k];
            s.resRoutes[k] = patch.route[vantik::ModDest::FilterRes][k];
        }
        return s;
    }

    bool operator==(const KnobState& o) const
    {
        const auto near = [](float a, float b) { return std::abs(a - b) <= 1e-4f * std::max(1.0f, std::abs(b)); };
        const auto sameRoutes = [&](const vantik::ModRoute* a, const vantik::ModRoute* b) {
            for (int k = 0; k < vantik::kRoutesPerDest; ++k)
                if (a[k].src != b[k].src || !near(a[k].depth, b[k].depth))
                    return false;
            return true;
        };
        return near(cutoff, o.cutoff) && near(res, o.res) && sameRoutes(cutoffRoutes, o.cutoffRoutes)
               && sameRoutes(resRoutes, o.resRoutes);
    }

    friend std::ostream& operator<<(std::ostream& out, const KnobState& s)
    {
        const auto routes = [&](const vantik::ModRoute* r) {
            for (int k = 0; k < vantik::kRoutesPerDest; ++k)
                out << " " << r[k].src << "@" << r[k].depth;
        };
        out << "CUTOFF " << s.cutoff << " routes";
        routes(s.cutoffRoutes);
        out << "; RES " << s.res << " routes";
        routes(s.resRoutes);
        return out;
    }
};

TEST(HostedKnobMenu, AHeldPressLetGoChoosesNothingAndAClickOnAnItemRunsIt)
{
    struct WindowCase {
        const char* what;
        int width;
        float contentScale;
    };
    const WindowCase windows[] = {
        {"1280 x 720", 1280, 1.0f},
        {"2560 x 1440", 2560, 1.0f},
        {"1280 x 720 at content scale 1.5", 1280, 1.5f},
    };
    // Each knob's menu holds "Clear modulation" and "Reset to default", in that order.
    struct KnobCase {
        const char* what;
        int knob;
        int item;
    };
    const KnobCase knobs[] = {{"CUTOFF, Clear modulation", kCutoff, 0}, {"RES, Reset to default", kRes, 1}};
    constexpr int kItems = 2;

    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    auto patch = savedPatch(*plugin.instance);
    vantik::writeParamValue(patch, spec("filter.cutoff"), 900.0f);
    vantik::writeParamValue(patch, spec("filter.res"), 0.6f);
    patch.route[vantik::ModDest::FilterCutoff][0] = {vantik::ModSource::Macro1, 0.4f};
    patch.route[vantik::ModDest::FilterCutoff][1] = {vantik::ModSource::Env1, -0.2f};
    patch.route[vantik::ModDest::FilterRes][0] = {vantik::ModSource::Macro2, 0.3f};
    AudioThread audio(*plugin.instance);

    for (const auto& w : windows) {
        SCOPED_TRACE(w.what);
        restorePatch(*plugin.instance, patch);
        auto expected = KnobState::of(savedPatch(*plugin.instance));
        ASSERT_EQ(expected, KnobState::of(patch)) << "the patch the test starts from";

        vh::EditorWindow window(*plugin.instance);
        ASSERT_TRUE(window.isOpen());
        window.resize(w.width, w.width * vh::kPlateHeight / vh::kPlateWidth);
        window.setScale(w.contentScale);
        const int physicalWidth = juce::roundToInt((float) w.width * w.contentScale);
        ASSERT_EQ(window.width(), physicalWidth);
        const float unit = (float) physicalWidth / (float) vh::kPlateWidth;  // screen pixels per design unit
        HostedPointer pointer(window);
        ASSERT_TRUE(pointer.usable());
        vh::pumpMessages(300);

        for (const auto& k : knobs) {
            SCOPED_TRACE(k.what);
            const auto dial = mainRowDial(k.knob);
            pointer.moveTo(dial);
            vh::pumpMessages(200);
            pointer.press(HostedPointer::kRight);
            vh::pumpMessages(kHeldMs);
            pointer.release(HostedPointer::kRight);
            vh::pumpMessages(kTimeForAChoiceMs);
            const auto afterRelease = KnobState::of(savedPatch(*plugin.instance));
            EXPECT_EQ(afterRelease, expected) << "the held press ran an item";
            expected = afterRelease;  // each step is judged on its own

            const auto menu = openedPopup(window);
            if (!menu) {
                ADD_FAILURE() << "no menu open after the release";
                continue;
            }
            const auto at = window.screenPoint(dial);
            EXPECT_FALSE(menu->contains(at)) << "an item lies under the pointer";
            EXPECT_LE(menu->getConstrainedPoint(at).getDistanceFrom(at), kBesideUnits * unit)
                << "the menu opened away from the pointer";
            if (auto* dir = std::getenv("VANTIK_SHOT_DIR"); dir != nullptr && k.knob == kRes) {
                const auto shown = juce::Rectangle<int>(window.screenPoint({0, 0}), window.screenPoint({1280, 720}));
                vh::writePng(window.captureScreen(shown.getUnion(*menu)),
                             juce::File(dir).getChildFile(juce::String("knob-menu-") + juce::String(physicalWidth)
                                                          + (w.contentScale != 1.0f ? "-content-scale" : "") + ".png"));
            }

            // Down onto the item, as a hand moves, and a click.
            const juce::Point<int> item{menu->getCentreX(),
                                        menu->getY() + menu->getHeight() * (2 * k.item + 1) / (2 * kItems)};
            const auto origin = window.screenPoint({0, 0});
            pointer.glide(dial, (item - origin).toFloat() / unit, 8);
            vh::pumpMessages(200);
            pointer.press();
            pointer.release();
            if (k.item == 0)
                for (auto& route : expected.cutoffRoutes)
                    route = {};
            else
                expected.res = spec("filter.res").defaultValue;
            for (int waited = 0; waited < 10000 && !(KnobState::of(savedPatch(*plugin.instance)) == expected);
                 waited += 50)
                vh::pumpMessages(50);
            EXPECT_EQ(KnobState::of(savedPatch(*plugin.instance)), expected) << "the chosen item did not run alone";
            for (int waited = 0; waited < 10000 && !window.popups().empty(); waited += 50)
                vh::pumpMessages(50);
            EXPECT_TRUE(window.popups().empty()) << "the menu stayed open after the choice";
            pointer.away();
            vh::pumpMessages(100);
        }
    }
}

}  // namespace
}  // namespace vantik::testing_host
