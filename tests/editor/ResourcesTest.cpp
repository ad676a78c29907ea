/*
 * Tests the editor's shared resource store and the helpers beside it. loadResources hands every
 * caller, including threads that race for the first fill, the same store. That store holds images
 * of fixed sizes and pixel formats, glow images whose black surroundings have been made
 * transparent, and two Jost typefaces. makeFont builds a font from a typeface or falls back to the
 * default sans-serif font, and blackToAlpha is checked pixel by pixel on a small image made in the
 * test.
 */
#include "editor/EditorResources.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace vantik::ui {
namespace {

// First in this file, so that in a run of this file alone the threads race for the very first fill.
TEST(EditorResources, ConcurrentCallersShareOneStore)
{
    // Each thread writes only its own slot, so the array needs no lock, and joining the threads
    // makes those writes visible before they are read.
    std::array<const EditorResources*, 4> seen{};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &loadResources(); });
    for (auto& t : threads)
        t.join();

    // A call made after the threads have finished must return the same address that every racing
    // caller got, which shows one store was built and shared.
    const EditorResources& again = loadResources();
    for (const auto* store : seen)
        EXPECT_EQ(store, &again);
    EXPECT_TRUE(again.background.isValid());
    // Equal pixel-data pointers from two calls show that both read the same image buffer.
    EXPECT_EQ(again.background.getPixelData(), loadResources().background.getPixelData());
}

TEST(EditorResources, EveryImageHasItsSizeAndLayout)
{
    // A pointer to a member lets one loop check every image field, and the name passed to
    // SCOPED_TRACE tells which image failed.
    struct Case {
        const char* name;
        juce::Image EditorResources::*image;
        int width, height;
        juce::Image::PixelFormat format;
    };
    // Only the background is plain RGB; each other image carries an alpha channel.
    const Case cases[] = {
        {"background", &EditorResources::background, 1280, 720, juce::Image::RGB},
        {"corner", &EditorResources::corner, 860, 860, juce::Image::ARGB},
        {"glow", &EditorResources::glow, 1280, 720, juce::Image::ARGB},
        {"logo", &EditorResources::logo, 64, 64, juce::Image::ARGB},
        {"name frame", &EditorResources::nameFrame, 400, 72, juce::Image::ARGB},
        {"gear", &EditorResources::gear, 48, 48, juce::Image::ARGB},
        {"left chevron", &EditorResources::chevronLeft, 16, 28, juce::Image::ARGB},
        {"right chevron", &EditorResources::chevronRight, 16, 28, juce::Image::ARGB},
        {"panel frame", &EditorResources::panelFrame, 1141, 682, juce::Image::ARGB},
        {"pill off", &EditorResources::pillOff, 160, 77, juce::Image::ARGB},
        {"pill on", &EditorResources::pillOn, 160, 78, juce::Image::ARGB},
        {"waveform frame", &EditorResources::waveFrame, 868, 397, juce::Image::ARGB},
        {"knob face", &EditorResources::knobFace, 160, 160, juce::Image::ARGB},
        {"knob glow", &EditorResources::knobGlow, 256, 256, juce::Image::ARGB},
    };
    const EditorResources& resources = loadResources();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The member pointer is applied to the store to reach that case's image.
        const juce::Image& image = resources.*c.image;
        // ASSERT leaves the whole test on an invalid image, so the size checks never read an empty
        // one.
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        EXPECT_EQ(image.getFormat(), c.format);
    }
}

// Both glows are pictures on black: after loading, their black corners are transparent, not opaque black.
TEST(EditorResources, GlowsAreTurnedIntoLight)
{
    const EditorResources& resources = loadResources();
    for (const juce::Image* glow : {&resources.glow, &resources.knobGlow}) {
        ASSERT_TRUE(glow->isValid());
        // The bottom-left pixel of each glow lies in its black corner.
        EXPECT_EQ(glow->getPixelAt(0, glow->getHeight() - 1).getAlpha(), 0);
    }
    // The point (128, 128) is the centre of the 256 by 256 knob glow, where full alpha and full
    // red show the bright part kept at full strength.
    const auto centre = resources.knobGlow.getPixelAt(128, 128);
    EXPECT_EQ(centre.getAlpha(), 255);
    EXPECT_EQ(centre.getRed(), 255);
}

TEST(EditorResources, BothJostTypefacesLoad)
{
    struct Case {
        const char* name;
        juce::Typeface::Ptr EditorResources::*typeface;
        const char* style;
    };
    const Case cases[] = {{"regular", &EditorResources::regular, "Regular"},
                          {"medium", &EditorResources::medium, "Medium"}};
    const EditorResources& resources = loadResources();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& typeface = resources.*c.typeface;
        // Asserted before the dereferences below, so a missing typeface fails cleanly.
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->getName(), "Jost");
        EXPECT_EQ(typeface->getStyle(), c.style);
    }
}

TEST(MakeFont, UsesTheTypefaceOrFallsBackToTheDefaultFont)
{
    const EditorResources& resources = loadResources();
    const juce::Font jost = makeFont(resources.medium, 15.0f);
    // The font holds the very typeface object it was given, not a new one looked up by name.
    EXPECT_EQ(jost.getTypefacePtr().get(), resources.medium.get());
    EXPECT_EQ(jost.getTypefaceName(), "Jost");
    EXPECT_FLOAT_EQ(jost.getHeight(), 15.0f);

    // A null typeface gives the default sans-serif font at the requested height.
    const juce::Font fallback = makeFont(nullptr, 13.0f);
    EXPECT_EQ(fallback.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ(fallback.getHeight(), 13.0f);
}

TEST(BlackToAlpha, BrightestChannelBecomesAlphaAndTheHueKeepsFullStrength)
{
    struct Case {
        juce::Colour source;
        juce::Colour expected;
        int tolerance;  // the framework keeps ARGB premultiplied: at partial alpha a channel reads back within a step
    };
    // The brightest channel becomes alpha and each channel is scaled by 255 / alpha. For (128, 64,
    // 0) alpha is 128, red is 255 and green is 64 × 255 / 128 = 127.5, read as 128. For (200, 100,
    // 50) the result is 255, 127.5 and 63.75, read as 128 and 64.
    const Case cases[] = {
        {juce::Colour::fromRGB(1, 1, 1), juce::Colour::fromRGBA(0, 0, 0, 0), 0},  // below the 0.004 threshold
        {juce::Colour::fromRGB(0, 0, 0), juce::Colour::fromRGBA(0, 0, 0, 0), 0},
        {juce::Colour::fromRGB(2, 0, 0), juce::Colour::fromRGBA(255, 0, 0, 2), 0},  // just above it
        {juce::Colour::fromRGB(128, 64, 0), juce::Colour::fromRGBA(255, 128, 0, 128), 1},
        {juce::Colour::fromRGB(255, 255, 255), juce::Colour::fromRGBA(255, 255, 255, 255), 0},
        {juce::Colour::fromRGB(0, 0, 200), juce::Colour::fromRGBA(0, 0, 255, 200), 0},
        {juce::Colour::fromRGB(0, 255, 0), juce::Colour::fromRGBA(0, 255, 0, 255), 0},
        {juce::Colour::fromRGB(200, 100, 50), juce::Colour::fromRGBA(255, 128, 64, 200), 1},
    };
    const int count = int(std::size(cases));
    // Two rows, each case in its own column; reading row 1 checks that the conversion reaches past
    // the first row.
    juce::Image source(juce::Image::RGB, count, 2, false);
    for (int i = 0; i < count; ++i)
        for (int y = 0; y < 2; ++y)
            source.setPixelAt(i, y, cases[i].source);

    const juce::Image result = blackToAlpha(source);
    ASSERT_TRUE(result.isValid());
    EXPECT_EQ(result.getFormat(), juce::Image::ARGB);
    EXPECT_EQ(result.getWidth(), count);
    EXPECT_EQ(result.getHeight(), 2);
    for (int i = 0; i < count; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.source.toDisplayString(false).toStdString());
        const juce::Colour got = result.getPixelAt(i, 1);
        EXPECT_EQ(got.getAlpha(), c.expected.getAlpha());
        EXPECT_NEAR(got.getRed(), c.expected.getRed(), c.tolerance);
        EXPECT_NEAR(got.getGreen(), c.expected.getGreen(), c.tolerance);
        EXPECT_NEAR(got.getBlue(), c.expected.getBlue(), c.tolerance);
    }
    // An empty input image gives an invalid result rather than an empty ARGB image.
    EXPECT_FALSE(blackToAlpha(juce::Image()).isValid());
}

}  // namespace
}  // namespace vantik::ui
