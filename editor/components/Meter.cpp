/*
 * Draws two columns of segments, one per stereo side, each lit when that side's peak in decibels
 * reaches the segment's threshold. levelStep reduces a peak to a coarse step so that the refresh
 * can skip repaints.
 */
#include "editor/components/Meter.h"

#include <cmath>

namespace vantik::ui {

namespace {

struct Segment {
    float thresholdDb;
    juce::uint32 colour;
};

// Top to bottom.
constexpr Segment kSegmentTable[Meter::kSegments] = {
    {3.0f, 0xFFE8683A},   {0.0f, 0xFFE8683A},   {-3.0f, 0xFFF5AA64},  {-6.0f, 0xFFF5AA64},
    {-12.0f, 0xFFF5AA64}, {-18.0f, 0xFFD6E27A}, {-24.0f, 0xFFD6E27A}, {-36.0f, 0xFFD6E27A},
};

const juce::Colour kUnlit{0xFF3A2A22};

// Converts a linear peak to decibels, clamped below at floorDb; zero or negative peaks give the
// floor.
float decibels(float peak, float floorDb)
{
    // A peak that is not a number fails the comparison and shows as the floor.
    const float db = peak > 0.0f ? 20.0f * std::log10(peak) : floorDb;
    return std::max(db, floorDb);
}

}  // namespace

Meter::Meter() = default;

Meter::~Meter() = default;

int Meter::levelStep(float peak)
{
    const float db = decibels(peak, -48.0f);
    // Example: a peak of 0.5 is about -6.02 dB, and floor(-2.007) gives step -3; anything above 6
    // dB is capped, giving 2.
    return (int) std::floor(std::min(db, 6.0f) / 3.0f);
}

void Meter::paint(juce::Graphics& g)
{
    const float columnX[2] = {2.0f, 14.0f};
    const float peaks[2] = {peakL, peakR};
    for (int side = 0; side < 2; ++side) {
        const float db = decibels(peaks[side], -80.0f);
        for (int k = 0; k < kSegments; ++k) {
            const auto& s = kSegmentTable[k];
            g.setColour(db >= s.thresholdDb ? juce::Colour(s.colour) : kUnlit);
            g.fillRoundedRectangle(columnX[side], 2.0f + 12.0f * (float) k, 8.0f, 8.0f, 2.0f);
        }
    }
}

}  // namespace vantik::ui
