/*
 * Checks the built wavetable bank: table shapes and memory layout, the empty state before
 * building, the band limit of each mip level against level 0, the 0.9 peak normalisation, frames
 * with closed-form waveforms, bit-exact agreement with a plain rebuild, and building only once
 * under concurrent first use. Most tests share the process-wide instance through builtBank(),
 * which builds it on first call. The state and threading tests use a private Bank so that its
 * build count starts at zero. kSlotShapes gives the expected frame count and output kind of each
 * of the 33 slots and drives most of the per-slot loops.
 */
#include "engine/wavetables/Bank.h"

#include "engine/wavetables/Fft.h"
#include "engine/wavetables/Generators.h"
#include "engine/wavetables/HarmonicSum.h"
#include "tests/engine/wavetables/SpectrumProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace vantik::wt;

// kN is the number of samples in one cycle, and so in one mip level.
constexpr int kN = kCycleSamples;

// Builds the process-wide bank if it is not yet built and returns it; repeated calls leave its
// build count at one.
const Bank& builtBank()
{
    Bank::instance().ensureBuilt();
    return Bank::instance();
}

// Expected shape of one slot: its frame count, and whether its generator writes samples (true) or
// harmonic amplitudes (false).
struct SlotShape {
    int slot;
    int frames;
    bool timeDomain;
};
// Slots 26 to 32 are the analog shapes, and of these only 30 and 31 are sampled in the time
// domain, as plainFrame assumes.
constexpr SlotShape kSlotShapes[] = {
    {0, 16, false},  {1, 16, false},  {2, 16, false},  {3, 16, false},  {4, 16, false},  {5, 16, false},
    {6, 16, false},  {7, 16, false},  {8, 16, false},  {9, 16, false},  {10, 16, false}, {11, 16, false},
    {12, 16, false}, {13, 16, false}, {14, 16, false}, {15, 16, false}, {16, 16, false}, {17, 16, false},
    {18, 16, false}, {19, 16, false}, {20, 16, false}, {21, 16, false}, {22, 16, false}, {23, 16, false},
    {24, 16, false}, {25, 16, false}, {26, 2, false},  {27, 16, false}, {28, 2, false},  {29, 2, false},
    {30, 8, true},   {31, 2, true},   {32, 16, false},
};

// Highest harmonic kept at a mip level: 1024 >> level capped at 1023. Level 0 keeps harmonics
// 1..1023 and drops bin 1024, the Nyquist bin; level 1 keeps 512, level 2 keeps 256, and level 10
// keeps only the fundamental.
int harmonicsAt(int level) { return std::min(1023, 1024 >> level); }

// Largest absolute sample of one level; an all-zero level gives 0.
float peakOf(const float* level)
{
    float peak = 0.0f;
    for (int k = 0; k < kN; ++k)
        peak = std::max(peak, std::fabs(level[k]));
    return peak;
}

TEST(Bank, TablesHoldTheirFramesOfElevenLevels)
{
    const Bank& bank = builtBank();
    ASSERT_TRUE(bank.built());
    std::size_t totalBytes = 0;
    for (const SlotShape& s : kSlotShapes) {
        const BankTable& table = bank.table(s.slot);
        EXPECT_EQ(table.frames, s.frames) << "slot " << s.slot;
        // Each frame holds 11 levels of 2048 floats.
        EXPECT_EQ(table.data.size(), std::size_t(s.frames) * 11 * 2048) << "slot " << s.slot;
        totalBytes += table.data.size() * sizeof(float);
    }
    // The slots hold 464 frames in all (26 tables of 16, plus 2+16+2+2+8+2+16), so 464 * 11 * 2048
    // * 4 bytes = 41,811,968.
    EXPECT_EQ(totalBytes, 41'811'968u);
    // Level pointers follow the layout: frame after frame, 11 levels each.
    const BankTable& table = bank.table(5);
    // Frame 3, level 7 starts (3 * 11 + 7) * 2048 = 81,920 floats into the table's data.
    EXPECT_EQ(table.level(3, 7) - table.data.data(), std::ptrdiff_t((3 * 11 + 7) * 2048));
}

TEST(Bank, FreshBankIsEmptyUntilBuilt)
{
    const auto bank = std::make_unique<Bank>();
    EXPECT_FALSE(bank->built());
    EXPECT_EQ(bank->buildCount(), 0);
    for (const SlotShape& s : kSlotShapes) {
        // An unbuilt table reports one frame and holds no data, so its level pointers must not be
        // read before building.
        EXPECT_EQ(bank->table(s.slot).frames, 1);
        EXPECT_TRUE(bank->table(s.slot).data.empty());
    }
}

// Every stored level, of every frame of every table: no DC, nothing above the
// level's highest harmonic, and below it exactly the harmonics of level 0.
TEST(Bank, EveryLevelIsLevelZeroCutAtItsHighestHarmonic)
{
    const Bank& bank = builtBank();
    // An unscaled bin of a sine of amplitude a reads a * kN / 2, so multiplying by 2 / kN turns
    // bin magnitudes back into amplitudes.
    constexpr double kToAmplitude = 2.0 / kN;  // bin magnitude -> sine amplitude
    constexpr double kLeakAmplitude = 1e-7;    // float rounding of the samples gives below 1e-8
    for (const SlotShape& s : kSlotShapes) {
        const BankTable& table = bank.table(s.slot);
        for (int f = 0; f < table.frames; ++f) {
            const auto level0 = vantik::test::spectrumOf(table.level(f, 0), kN);
            for (int j = 0; j < kMipLevels; ++j) {
                // Level 0 is transformed once per frame and serves as the reference for every
                // level.
                const auto spectrum = j == 0 ? level0 : vantik::test::spectrumOf(table.level(f, j), kN);
                const int K = harmonicsAt(j);
                // dc is the mean, leak is the largest amplitude above K, and mismatch is the
                // largest deviation from level 0 at or below K. The loop stops at kN / 2 because,
                // for real samples, the bins above it mirror those below.
                double dc = std::abs(spectrum[0]) / kN, leak = 0.0, mismatch = 0.0;
                for (int m = 1; m <= kN / 2; ++m) {
                    const double amp = std::abs(spectrum[std::size_t(m)]) * kToAmplitude;
                    if (m > K)
                        leak = std::max(leak, amp);
                    else
                        mismatch = std::max(mismatch,
                                            std::abs(spectrum[std::size_t(m)] - level0[std::size_t(m)]) * kToAmplitude);
                }
                ASSERT_LT(dc, 1e-7) << "slot " << s.slot << " frame " << f << " level " << j;
                ASSERT_LT(leak, kLeakAmplitude) << "slot " << s.slot << " frame " << f << " level " << j;
                ASSERT_LT(mismatch, kLeakAmplitude) << "slot " << s.slot << " frame " << f << " level " << j;
            }
        }
    }
}

TEST(Bank, LevelZeroOfEveryFramePeaksAtNineTenths)
{
    const Bank& bank = builtBank();
    for (const SlotShape& s : kSlotShapes) {
        const BankTable& table = bank.table(s.slot);
        for (int f = 0; f < table.frames; ++f)
            ASSERT_NEAR(peakOf(table.level(f, 0)), 0.9, 2e-7) << "slot " << s.slot << " frame " << f;
    }
}

// Independent of the build's machinery: frames whose waveform is known in closed form.
TEST(Bank, KnownFramesHoldTheirWaveforms)
{
    const Bank& bank = builtBank();
    const double pi = std::acos(-1.0);
    struct Case {
        const char* name;
        int slot, frame;
        double (*wave)(double x);  // x: phase in radians
    };
    const Case cases[] = {
        {"pure sine", 29, 0, [](double x) { return std::sin(x); }},
        {"sine with 2nd and 3rd", 29, 1,
         [](double x) { return std::sin(x) + 0.28 * std::sin(2 * x) + 0.08 * std::sin(3 * x); }},
        {"time-domain sine", 31, 0, [](double x) { return std::sin(x); }},
        {"low harmonics", 19, 15,
         [](double x) { return std::sin(x) + 0.7 * std::sin(2 * x) + 0.05 * std::sin(3 * x); }},
    };
    for (const Case& c : cases) {
        std::vector<double> wave(kN);
        double peak = 0.0;
        for (int k = 0; k < kN; ++k) {
            // Taking the peak on the same sample grid as the bank reproduces its normalisation of
            // level 0 to 0.9.
            wave[std::size_t(k)] = c.wave(2.0 * pi * k / kN);
            peak = std::max(peak, std::fabs(wave[std::size_t(k)]));
        }
        const float* level0 = bank.table(c.slot).level(c.frame, 0);
        for (int k = 0; k < kN; ++k)
            ASSERT_NEAR(level0[k], 0.9 * wave[std::size_t(k)] / peak, 1e-6) << c.name << " sample " << k;
    }
}

TEST(Bank, RectifiedSineLosesItsOffset)
{
    // Slot 31 frame 1 is the rectified sine max(0, sin x), whose mean is positive before the DC is
    // removed.
    const float* level0 = builtBank().table(31).level(1, 0);
    // lowest starts at 0, so the check below passes only if some sample truly lies below -0.2.
    double mean = 0.0, lowest = 0.0;
    for (int k = 0; k < kN; ++k) {
        mean += level0[k];
        lowest = std::min(lowest, double(level0[k]));
    }
    EXPECT_NEAR(mean / kN, 0.0, 1e-7);
    EXPECT_LT(lowest, -0.2);  // the zero half now sits below zero
}

// The build, computed the plain way with fft() and the plain sine sum, must give
// the bank's tables bit for bit: the fast build changes nothing.
std::vector<float> plainFrame(int slot, int frame)
{
    // The analog shapes follow the wavetables in the slot numbering, and their own generator
    // indexes them from 0.
    const bool analog = slot >= kFirstAnalogSlot;
    const Generator generator = analog ? analogGenerator(slot - kFirstAnalogSlot) : wavetableGenerator(slot);
    const bool timeDomain = slot == 30 || slot == 31;
    std::vector<double> cycle(kN, 0.0);
    // Time-domain generators fill the cycle directly; the others give harmonic amplitudes, which
    // the reference sine sum turns into a cycle.
    if (timeDomain) {
        generator(frame, cycle.data(), kN);
    } else {
        std::vector<double> amps(kHarmonicSlots, 0.0);
        generator(frame, amps.data(), kHarmonicSlots);
        sumHarmonicsReference(amps.data(), kHarmonicSlots, cycle.data(), kN);
    }
    std::vector<std::complex<double>> spectrum(kN);
    for (int k = 0; k < kN; ++k)
        spectrum[std::size_t(k)] = cycle[std::size_t(k)];
    // The forward transform is unscaled; the inverse below brings each level back to sample scale.
    fft(spectrum.data(), kN, false);

    std::vector<float> levels(std::size_t(kMipLevels) * kN);
    for (int j = 0; j < kMipLevels; ++j) {
        // The band starts all zero, so DC, the bins above K and their mirrors stay zero. Copying
        // both m and kN - m keeps the inverse real.
        std::vector<std::complex<double>> band(kN);
        for (int m = 1; m <= harmonicsAt(j); ++m) {
            band[std::size_t(m)] = spectrum[std::size_t(m)];
            band[std::size_t(kN - m)] = spectrum[std::size_t(kN - m)];
        }
        fft(band.data(), kN, true);
        for (int k = 0; k < kN; ++k)
            levels[std::size_t(j * kN + k)] = float(band[std::size_t(k)].real());
    }
    // Starting at 1e-12 keeps the gain finite for a silent cycle. Only level 0, the first kN
    // samples, sets the peak, and the same gain scales every level.
    double peak = 1e-12;
    for (int k = 0; k < kN; ++k)
        peak = std::max(peak, double(std::fabs(levels[std::size_t(k)])));
    const float gain = float(0.9 / peak);
    for (float& v : levels)
        v *= gain;
    return levels;
}

TEST(Bank, FramesEqualThePlainBuildBitForBit)
{
    const Bank& bank = builtBank();
    struct Case {
        int slot, frame;
    };
    // The cases spread over wavetable and analog slots, first and last frames, and both
    // time-domain slots.
    const Case cases[] = {{0, 0},   {0, 11}, {1, 15},  {9, 4},  {14, 0}, {15, 8}, {22, 3},
                          {24, 13}, {26, 0}, {27, 15}, {28, 0}, {30, 5}, {31, 1}, {32, 7}};
    for (const Case& c : cases) {
        const std::vector<float> expected = plainFrame(c.slot, c.frame);
        const float* stored = bank.table(c.slot).level(c.frame, 0);
        // A frame's 11 levels are contiguous, so one memcmp starting at level 0 covers all of
        // them.
        EXPECT_EQ(std::memcmp(expected.data(), stored, expected.size() * sizeof(float)), 0)
            << "slot " << c.slot << " frame " << c.frame;
    }
}

TEST(Bank, ThreadsRacingOnFirstUseBuildOnceAndSeeCompleteTables)
{
    // A private Bank, so the build count starts at zero whatever other tests have done.
    constexpr int kThreads = 6;
    const auto bank = std::make_unique<Bank>();
    std::atomic<int> ready{0};
    std::atomic<int> sawComplete{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            ready.fetch_add(1);
            // Each thread waits until all have arrived, so the ensureBuilt calls start as close
            // together as the scheduler allows.
            while (ready.load() < kThreads)
                std::this_thread::yield();
            bank->ensureBuilt();
            // The last slot the build fills must be complete for every caller.
            const BankTable& last = bank->table(32);
            // Slot 32, the last one filled, is checked through its shape, its size and the level-0
            // peak of its final frame. A thread that returned before the build finished would fail
            // this.
            if (bank->built() && last.frames == 16 && last.data.size() == 16 * kFrameSamples
                && std::fabs(peakOf(last.level(15, 0)) - 0.9f) < 2e-7f)
                sawComplete.fetch_add(1);
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(bank->buildCount(), 1);
    EXPECT_EQ(sawComplete.load(), kThreads);

    // A call made after the build must not build again.
    bank->ensureBuilt();
    EXPECT_EQ(bank->buildCount(), 1);
}

TEST(Bank, ProcessWideBankIsOneObjectBuiltOnce)
{
    std::vector<std::thread> threads;
    std::vector<Bank*> seen(4, nullptr);
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] {
            Bank::instance().ensureBuilt();
            seen[t] = &Bank::instance();
        });
    for (auto& th : threads)
        th.join();
    for (Bank* b : seen)
        EXPECT_EQ(b, &Bank::instance());
    EXPECT_TRUE(Bank::instance().built());
    // Other tests call ensureBuilt on this same instance, so a count of one shows that none of
    // those calls rebuilt it.
    EXPECT_EQ(Bank::instance().buildCount(), 1);
}

}  // namespace
