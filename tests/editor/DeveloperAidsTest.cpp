// Pages by name, the interaction count, the motion read-out, the frame-time measure and the layout audit.

#include "tests/editor/EditorFixture.h"

namespace vantik::test {
namespace {

// Adds nothing to EditorFixture; each test's editor is closed in TearDown.
class DeveloperAids : public EditorFixture {};

TEST_F(DeveloperAids, PageNamesOpenTheirPagesExactlyAsWritten)
{
    struct Case {
        const char* name;
        int page;
    };
    // Several names share a page: "browser" and "presets" both open Presets, "fx" and "eq" both
    // open Fx. "Presets" with a capital, "unison" and the empty string open nothing, so matching
    // is case-sensitive.
    const Case cases[] = {
        {"gear", ui::EditorPage::Gear},     {"browser", ui::EditorPage::Presets},  {"presets", ui::EditorPage::Presets},
        {"waves", ui::EditorPage::Shapes},  {"random", ui::EditorPage::Randomize}, {"filter", ui::EditorPage::Filter2},
        {"env", ui::EditorPage::Envelopes}, {"mod", ui::EditorPage::Modulation},   {"fx", ui::EditorPage::Fx},
        {"eq", ui::EditorPage::Fx},         {"Presets", ui::EditorPage::None},     {"unison", ui::EditorPage::None},
        {"", ui::EditorPage::None},
    };
    auto& e = openEditor();
    for (const auto& c : cases) {
        // Hiding first makes a name that opens nothing read as None, not as the page the previous
        // case left open.
        impl().hidePages();
        e.showPageByName(c.name);
        EXPECT_EQ(impl().currentPage, c.page) << c.name;
    }
    impl().hidePages();
    // The direct call must land on the same page as the name "waves".
    e.showWavePage();
    EXPECT_EQ(impl().currentPage, ui::EditorPage::Shapes);
}

TEST_F(DeveloperAids, TheInteractionCountNeverGoesBelowZero)
{
    auto& e = openEditor();
    // A release at zero returns 0, not -1. Two presses give 2, and interacting clears only when
    // the count is back at 0.
    EXPECT_EQ(e.setInteracting(false), 0);
    EXPECT_FALSE(e.interacting);
    EXPECT_EQ(e.setInteracting(true), 1);
    EXPECT_TRUE(e.interacting);
    EXPECT_EQ(e.setInteracting(true), 2);
    EXPECT_EQ(e.setInteracting(false), 1);
    EXPECT_EQ(e.setInteracting(false), 0);
    EXPECT_FALSE(e.interacting);
}

TEST_F(DeveloperAids, MotionReadsTheParameterRounded)
{
    auto& e = openEditor();
    auto* motion = processor.getParameterById("motion");
    ASSERT_NE(motion, nullptr);
    // Picks 2.5 when the range reaches 3, so rounding a half value is tested; the expectation
    // rereads the stored value, which absorbs any snapping by the range.
    const float value = motion->getNormalisableRange().end >= 3.0f ? 2.5f : motion->getNormalisableRange().end;
    motion->setValueNotifyingHost(motion->convertTo0to1(value));
    EXPECT_EQ(e.motionValue(), (int) std::round(motion->convertFrom0to1(motion->getValue())));
}

TEST_F(DeveloperAids, FrameTimeIsZeroWithoutFramesAndPositiveWithThem)
{
    auto& e = openEditor();
    // Zero or negative frame counts give 0.0 whatever the flag; three frames give a positive time.
    EXPECT_EQ(e.measureFrameTime(0, true), 0.0);
    EXPECT_EQ(e.measureFrameTime(-3, false), 0.0);
    EXPECT_GT(e.measureFrameTime(3, true), 0.0);
}

TEST_F(DeveloperAids, TheAuditNamesTheFirstClippingChild)
{
    auto& e = openEditor();
    auto* cutoff = impl().knobs[5].get();
    // 1200 + 104 = 1304 runs past the 1280-wide plate, so this knob clips; the report starts with
    // a space and gives position, size and plate size.
    cutoff->setBounds(1200, 428, 104, 120);
    juce::String report;
    EXPECT_FALSE(e.auditLayout(&report));
    EXPECT_EQ(report, " clips filter.cutoff @1200,428 104x120 in 1280x720");
    // Without a report pointer the audit still fails.
    EXPECT_FALSE(e.auditLayout(nullptr));
}

TEST_F(DeveloperAids, TheAuditFindsOverlapsButNotBetweenOverlays)
{
    // The audit runs on a plain component tree, with no editor.
    juce::Component root, a, b, pageA, pageB;
    root.setSize(400, 300);
    a.setName("a");
    b.setName("b");
    pageA.setName("overlay");
    pageB.setName("overlay");
    for (auto* c : {&a, &b, &pageA, &pageB})
        root.addAndMakeVisible(*c);
    a.setBounds(0, 0, 100, 100);
    b.setBounds(200, 0, 100, 100);
    pageA.setBounds(0, 0, 300, 300);
    pageB.setBounds(50, 50, 300, 200);
    juce::String message;
    // The two children named "overlay" overlap each other, and pageA also covers a and b, yet the
    // audit passes.
    EXPECT_TRUE(auditComponent(root, message)) << message;

    // a spans 0..100, so b at 99,99 shares one pixel with it; the message names a first.
    b.setBounds(99, 99, 50, 50);
    EXPECT_FALSE(auditComponent(root, message));
    EXPECT_EQ(message, "overlap a / b");

    // Touching edges do not overlap; a scrolled child inside a viewport may reach beyond it.
    b.setBounds(100, 100, 50, 50);
    EXPECT_TRUE(auditComponent(root, message)) << message;
    juce::Viewport viewport;
    juce::Component longList;
    longList.setSize(100, 2000);
    viewport.setViewedComponent(&longList, false);
    viewport.setBounds(300, 0, 100, 100);
    root.addAndMakeVisible(viewport);
    // Shrinking pageB takes it out of the viewport's 300..400 column.
    pageB.setBounds(0, 0, 10, 10);
    EXPECT_TRUE(auditComponent(root, message)) << message;

    juce::Slider tiny;
    tiny.setName("tiny");
    root.addAndMakeVisible(tiny);
    // At 150..250 by 200..210 the slider touches none of a, b or the viewport, so the failure is
    // only its 10 px height.
    tiny.setBounds(150, 200, 100, 10);
    EXPECT_FALSE(auditComponent(root, message));
    EXPECT_EQ(message, "slider too small tiny");
}

}  // namespace
}  // namespace vantik::test
