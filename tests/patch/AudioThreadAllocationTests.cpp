// The patch functions the audio thread calls every block must not allocate; allocations are counted only
// around the calls.

#include <gtest/gtest.h>

#include <limits>

#include "patch/ParamSpec.h"
#include "patch/Patch.h"
#include "tests/common/AllocationCounter.h"

namespace vantik {
namespace {

// Keeps the optimiser from dropping work whose result is otherwise unused.
template <class T>
void keep(const T& value)
{
    asm volatile("" : : "g"(&value) : "memory");
}

TEST(AudioThreadAllocation, CounterSeesAnAllocation)
{
    int n = 0;
    int* p = nullptr;
    {
        testing_alloc::Scope count;
        p = new int(7);
        keep(p);
        n = count.count();
    }
    delete p;
    EXPECT_EQ(n, 1);
}

// One block's worth of the processor's patch work: the Init base, every row written (including values that need
// clamping, rounding or replacing) and read back, and the extras handed over and merged.
TEST(AudioThreadAllocation, PatchFunctionsAllocateNothing)
{
    const auto& rows = getParamSpecs();  // built before counting: the table is made before any audio runs
    const float values[] = {
        0.5f, -1e9f, 1e9f, 2.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    const Patch source = makeInitPatch();

    int counted = 0;
    {
        testing_alloc::Scope count;
        for (int block = 0; block < 4; ++block) {
            Patch p = makeInitPatch();
            float sum = 0.0f;
            for (const ParamSpec& r : rows) {
                writeParamValue(p, r, values[(block + static_cast<int>(&r - rows.data())) % std::size(values)]);
                sum += readParamValue(p, r);
            }
            const PatchExtras extras = extractPatchExtras(source);
            mergePatchExtras(p, extras);
            keep(p);
            keep(sum);
            const std::vector<ParamSpec>& again = getParamSpecs();
            keep(again);
        }
        counted = count.count();
    }
    EXPECT_EQ(counted, 0);
}

}  // namespace
}  // namespace vantik
