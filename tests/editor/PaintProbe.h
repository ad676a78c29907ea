#pragma once

// Renders components and buttons into images so tests can look at single pixels.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantik::test {

// The component's own paint (no children) into a transparent image of its size.
inline juce::Image paintOf(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, std::max(c.getWidth(), 1), std::max(c.getHeight(), 1), true);
    juce::Graphics g(image);
    c.paint(g);
    return image;
}

// The skinned buttons make paintButton public.
template <typename SkinnedButton>
juce::Image paintButtonOf(SkinnedButton& b, bool highlighted)
{
    juce::Image image(juce::Image::ARGB, std::max(b.getWidth(), 1), std::max(b.getHeight(), 1), true);
    juce::Graphics g(image);
    b.paintButton(g, highlighted, false);
    return image;
}

// Colours equal within a tolerance per channel (anti-aliasing and blending rounding).
inline ::testing::AssertionResult near(juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto close = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(actual.getAlpha(), expected.getAlpha()) && close(actual.getRed(), expected.getRed())
        && close(actual.getGreen(), expected.getGreen()) && close(actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString(true) << ", expected "
                                         << expected.toDisplayString(true);
}

// expected drawn with its alpha over an opaque base.
inline juce::Colour over(juce::Colour base, juce::Colour top) { return base.overlaidWith(top); }

inline bool sameImage(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

}  // namespace vantik::test
