/*
 * Checks that the processor's reported tail length follows how long the current patch rings at the
 * prepared rate, and never falls below kMinimumTailSeconds. It covers program changes, parameter
 * edits and modulation routes published through the extras. Each check compares against
 * expectedTail, which works the figure out again from a snapshot of the patch. One test also
 * checks that asking for the tail allocates nothing.
 */
#include "plugin/VantikAudioProcessor.h"

#include "engine/host/SoundTail.h"
#include "patch/FactoryPreset.h"
#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

void setParameter(VantikAudioProcessor& p, const char* id, float value)
{
    auto* param = p.getParameterById(id);
    // ASSERT_NE in a void helper returns only from the helper, so the test goes on; the id is
    // streamed into the failure message.
    ASSERT_NE(param, nullptr) << id;
    // The value is given in the parameter's own units and converted to the normalised 0..1 range
    // that a host sends.
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

// As a host's wrapper does: the rate first, then the prepare.
void prepare(VantikAudioProcessor& p, double rate)
{
    p.setRateAndBufferSizeDetails(rate, 512);
    p.prepareToPlay(rate, 512);
}

double expectedTail(const VantikAudioProcessor& p, double rate)
{
    // The same floor the processor is expected to apply, so both sides compare like with like.
    return std::max(VantikAudioProcessor::kMinimumTailSeconds, vantik::soundTailSeconds(p.snapshotPatch(), rate));
}

TEST(ProcessorTail, FollowsTheCurrentPatchAndNeverFallsBelowEightSeconds)
{
    VantikAudioProcessor p;
    prepare(p, 44100.0);
    EXPECT_EQ(p.getTailLengthSeconds(), VantikAudioProcessor::kMinimumTailSeconds) << "Init ends within it";

    // Programs 1 and 12 ring longest; program 0 brings the minimum back.
    for (int program : {1, 12, 0, 40}) {
        p.setCurrentProgram(program);
        EXPECT_EQ(p.getTailLengthSeconds(), expectedTail(p, 44100.0)) << program;
    }
    p.setCurrentProgram(12);
    EXPECT_GT(p.getTailLengthSeconds(), 40.0);

    // A parameter edit counts at once, from the host's value.
    p.setCurrentProgram(0);
    setParameter(p, "env1.r", 12.0f);
    EXPECT_GT(p.getTailLengthSeconds(), 130.0);
    EXPECT_EQ(p.getTailLengthSeconds(), expectedTail(p, 44100.0));
}

TEST(ProcessorTail, ASlotOpenedOnlyByItsRoutesCounts)
{
    VantikAudioProcessor p;
    prepare(p, 48000.0);
    setParameter(p, "fx2.type", 2.0f);  // a delay with no mix of its own
    setParameter(p, "fx2.mix", 0.0f);
    setParameter(p, "fx2.b", 0.82f);
    const double closed = p.getTailLengthSeconds();

    vantik::PatchExtras extras = p.readExtras();
    // The route opens the slot whose own mix is 0, so only this route makes the delay heard.
    extras.route[vantik::ModDest::Fx1Mix + 1][0] = {vantik::ModSource::Macro2, 1.0f};
    p.publishExtras(extras);
    EXPECT_GT(p.getTailLengthSeconds(), closed + 10.0);
    EXPECT_EQ(p.getTailLengthSeconds(), expectedTail(p, 48000.0));

    extras.route[vantik::ModDest::Fx1Mix + 1][0] = {vantik::ModSource::None, 0.0f};
    p.publishExtras(extras);
    // Clearing the route must bring back exactly the tail of the closed slot.
    EXPECT_EQ(p.getTailLengthSeconds(), closed);
}

TEST(ProcessorTail, AskingAllocatesNothing)
{
    VantikAudioProcessor p;
    prepare(p, 48000.0);
    p.setCurrentProgram(12);
    double tail = 0.0;
    int allocations = 0;
    {
        // Only allocations made while the scope lives are counted; the expectations run after it
        // ends, since a failure message may allocate.
        testing_alloc::Scope scope;
        tail = p.getTailLengthSeconds();
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(tail, VantikAudioProcessor::kMinimumTailSeconds);
}

}  // namespace
