// The editor keeps pictures of its controls at the window's resolution and copies them each frame. A frame
// drawn from those pictures must look like the same frame drawn directly, at every window size and on every
// page, and a picture must not outlive a change of what it shows (routes set by the host, another oscillator).

#include "tests/editor/EditorFixture.h"

#include <functional>
#include <vector>

namespace vantik::test {
namespace {

struct Difference {
    int largest = 0;  // the largest difference of one channel, 0..255
    int visible = 0;  // pixels with a channel more than kVisible apart
};

constexpr int kVisible = 8;
constexpr int kLargest = 32;
constexpr int kPixelsPerVisible = 5000;

Difference compare(const juce::Image& a, const juce::Image& b)
{
    Difference d;
    const juce::Image::BitmapData pa(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y) {
        for (int x = 0; x < a.getWidth(); ++x) {
            const auto ca = pa.getPixelColour(x, y), cb = pb.getPixelColour(x, y);
            const int most = std::max({std::abs(ca.getRed() - cb.getRed()), std::abs(ca.getGreen() - cb.getGreen()),
                                       std::abs(ca.getBlue() - cb.getBlue())});
            d.largest = std::max(d.largest, most);
            if (most > kVisible)
                ++d.visible;
        }
    }
    return d;
}

void setRoutes(VantikAudioProcessor& processor, int dest, std::initializer_list<ModRoute> cells)
{
    auto e = processor.readExtras();
    int k = 0;
    for (auto& c : e.route[dest])
        c = ModRoute{};
    for (const auto& c : cells)
        e.route[dest][k++] = c;
    processor.publishExtras(e);
}

class CachedPictures : public EditorFixture {
protected:
    // The whole window as the refresh measure paints it.
    // A host's content scale above 1 draws the window at that many device pixels per unit.
    juce::Image frame()
    {
        juce::Image image(juce::Image::RGB, juce::roundToInt((float) editor->getWidth() * contentScale),
                          juce::roundToInt((float) editor->getHeight() * contentScale), false);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(contentScale));
        editor->paintEntireComponent(g, true);
        return image;
    }

    // The same window drawn in place, without the pictures.
    juce::Image directFrame()
    {
        ui::DeviceImageCache::drawInPlace = true;
        auto image = frame();
        ui::DeviceImageCache::drawInPlace = false;
        return image;
    }

    float contentScale = 1.0f;
};

TEST_F(CachedPictures, FramesLookAsDrawnDirectly)
{
    struct Case {
        int width;
        const char* page;  // empty: the main surface
        // A change made after the pictures were taken, before the compared frame.
        std::function<void(VantikEditor::Impl&, VantikAudioProcessor&)> change;
        float contentScale = 1.0f;
    };
    const Case cases[] = {
        {1280, "", nullptr},
        {768, "", nullptr},
        {2560, "", nullptr},
        {1000, "", nullptr},
        {1280, "", nullptr, 1.5f},
        {1000, "mod", nullptr, 1.25f},
        {1280, "mod", nullptr},
        {768, "fx", nullptr},
        {2560, "presets", nullptr},
        // Routes the host brings in reach the knob's rings at the next refresh.
        {1280, "",
         [](VantikEditor::Impl& impl, VantikAudioProcessor& processor) {
             setRoutes(processor, ModDest::FilterCutoff, {{ModSource::Macro3, 0.6f}, {ModSource::Env2, -0.4f}});
             (void) impl.tick(false);
         }},
        // A moved control shows another part of the background behind it.
        {1280, "",
         [](VantikEditor::Impl& impl, VantikAudioProcessor&) {
             auto& knob = *impl.oscKnobs[0];
             knob.setTopLeftPosition(40, 4);  // over the logo and the title
         }},
        // Another oscillator: its knobs, name and buttons.
        {768, "", [](VantikEditor::Impl& impl, VantikAudioProcessor&) { impl.selectOscillator(3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.width) + " " + c.page + " x" + juce::String(c.contentScale));
        contentScale = c.contentScale;
        openEditor();
        setRoutes(processor, ModDest::FilterRes, {{ModSource::Slot1, 0.8f}});
        editor->setSize(c.width, c.width * VantikEditor::kDesignHeight / VantikEditor::kDesignWidth);
        if (*c.page != 0)
            editor->showPageByName(c.page);
        (void) impl().tick(true);
        (void) frame();  // takes the pictures
        if (c.change)
            c.change(impl(), processor);
        const auto cachedFrame = frame();
        const auto direct = directFrame();
        const auto d = compare(cachedFrame, direct);
        // For a look by eye: VANTIK_PICTURE_DIR=/some/folder writes both frames of every case as PNG.
        if (auto* dir = std::getenv("VANTIK_PICTURE_DIR")) {
            const auto name = juce::String(c.width) + c.page + juce::String(&c - cases);
            for (auto [img, kind] : {std::pair{cachedFrame, "cached"}, std::pair{direct, "direct"}}) {
                juce::File file(juce::String(dir) + "/" + name + kind + ".png");
                file.deleteFile();
                juce::FileOutputStream out(file);
                juce::PNGImageFormat().writeImageToStream(img, out);
            }
        }
        // Copying a picture rounds a blend once more than drawing in place: a step or two at soft edges.
        // A copied picture blends its soft edges once more than drawing in place, and the renderer places some
        // glyph and ellipse edges a fraction of a pixel apart in the two: a few edge pixels differ by at most
        // an eighth of the range. A stale or misplaced picture differs by far more, over far more pixels.
        const int pixels = cachedFrame.getWidth() * cachedFrame.getHeight();
        EXPECT_LE(d.largest, kLargest);
        EXPECT_LE(d.visible * kPixelsPerVisible, pixels) << d.visible << " pixels differ visibly";
    }
}

}  // namespace
}  // namespace vantik::test
