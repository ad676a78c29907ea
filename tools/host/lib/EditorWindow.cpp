/*
 * Drives a plug-in editor as a host would, entirely through the X server. The editor is put on the
 * desktop as a top-level window; pictures come from grabbing screen pixels at the window's origin,
 * and input goes out as synthetic pointer events. After each change it sends, the code pumps the
 * message loop so the editor has time to react. settle and waitForChange poll a capture every 100
 * ms and compare captures with imagesMatch to decide when painting has stopped or a change has
 * appeared. Plate positions are scaled by the window's width over 1280 to become screen points.
 */
#include "tools/host/lib/EditorWindow.h"

#include "tools/host/lib/HostDisplay.h"
#include "tools/host/lib/HostedPlugin.h"

#include <cstdlib>

namespace vantik::host {
namespace {
// X button number of the left pointer button.
constexpr int kLeftButton = 1;
// Message-loop time after every pointer event.
constexpr int kEventGapMs = 20;
// The picture counts as painted once it has stayed the same over this many captures this far apart.
constexpr int kSteadyCaptures = 3;
constexpr int kCaptureGapMs = 100;
}  // namespace

EditorWindow::EditorWindow(juce::AudioPluginInstance& instance, juce::Point<int> topLeft)
{
    // The instance creates the editor, or returns null when it cannot. This object owns the editor
    // and deletes it in close.
    editor.reset(instance.createEditorIfNeeded());
    if (editor == nullptr)
        return;
    editor->setTopLeftPosition(topLeft);
    // Gives the editor its own native peer, which isOpen and capture depend on.
    editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible(true);
    // Lets the window map and begin painting before the caller does anything else.
    pumpMessages(50);
}

EditorWindow::~EditorWindow() { close(); }

void EditorWindow::close()
{
    // Deleting the editor takes its window off the desktop; the short pump lets the framework
    // handle the teardown.
    editor.reset();
    pumpMessages(5);
}

void EditorWindow::setShown(bool shown)
{
    if (editor == nullptr)
        return;
    editor->setVisible(shown);
    // The framework leaves the request in its connection's buffer until something else goes out.
    flushDisplay();
    pumpMessages(50);
}

void EditorWindow::resize(int w, int h)
{
    if (editor == nullptr)
        return;
    editor->setSize(w, h);
    pumpMessages(50);
}

void EditorWindow::setScale(float scale)
{
    if (editor == nullptr)
        return;
    editor->setScaleFactor(scale);
    pumpMessages(50);
}

void EditorWindow::settle(int minMilliseconds, int maxMilliseconds)
{
    pumpMessages(minMilliseconds);
    auto before = capture();
    int unchanged = 0;
    // Stops after three matching captures in a row, or after maxMilliseconds of polling, whichever
    // comes first. With the defaults that is a 200 ms pump, then 100 ms steps for up to 10000 ms.
    for (int waited = 0; waited < maxMilliseconds && unchanged < kSteadyCaptures; waited += kCaptureGapMs) {
        pumpMessages(kCaptureGapMs);
        auto now = capture();
        // Any difference resets the run, so only three identical frames in a row end the wait
        // early. A failed capture never matches, so a window that cannot be captured waits the
        // full time.
        unchanged = imagesMatch(before, now) ? unchanged + 1 : 0;
        before = now;
    }
}

bool EditorWindow::waitForChange(const juce::Image& before, int maxMilliseconds)
{
    for (int waited = 0; waited < maxMilliseconds; waited += kCaptureGapMs) {
        // Settles on the first difference so the returned-to caller sees the finished picture.
        if (!imagesMatch(before, capture())) {
            settle();
            return true;
        }
        pumpMessages(kCaptureGapMs);
    }
    return false;
}

juce::Image EditorWindow::capture() const
{
    if (!isOpen() || !screen.isOpen())
        return {};
    int x = 0, y = 0;
    // The X server gives the window's top-left on the screen; the editor's own size gives the rest
    // of the rectangle.
    if (!screen.windowOrigin((unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle(), x, y))
        return {};
    return captureScreen({x, y, editor->getWidth(), editor->getHeight()});
}

juce::Image EditorWindow::captureScreen(juce::Rectangle<int> area) const
{
    if (!screen.isOpen())
        return {};
    // The grabbed pixels are packed ARGB words, stored row after row.
    const auto pixels = screen.grab(area.getX(), area.getY(), area.getWidth(), area.getHeight());
    if (pixels.width <= 0 || pixels.height <= 0)
        return {};
    juce::Image image(juce::Image::RGB, pixels.width, pixels.height, false);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int row = 0; row < pixels.height; ++row)
        for (int col = 0; col < pixels.width; ++col) {
            const auto argb = pixels.argb[(size_t) (row * pixels.width + col)];
            // Alpha is dropped and each channel is taken by shifting: 0x00336699 gives red 0x33,
            // green 0x66 and blue 0x99.
            reinterpret_cast<juce::PixelRGB*>(data.getPixelPointer(col, row))
                ->setARGB(0xff, (juce::uint8)(argb >> 16), (juce::uint8)(argb >> 8), (juce::uint8) argb);
        }
    return image;
}

std::vector<juce::Rectangle<int>> EditorWindow::popups() const
{
    std::vector<juce::Rectangle<int>> areas;
    for (const auto& p : screen.popupWindows())
        areas.emplace_back(p.x, p.y, p.width, p.height);
    return areas;
}

juce::Point<int> EditorWindow::screenPoint(juce::Point<float> platePoint) const
{
    if (!isOpen())
        return {};
    int x = 0, y = 0;
    // If the origin cannot be read, x and y stay 0, the screen's top-left.
    screen.windowOrigin((unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle(), x, y);
    // Scaling uses the width alone. In a 1920-wide window the scale is 1.5, so plate point (640,
    // 360) lands 960, 540 pixels from the window's origin.
    const float scale = (float) editor->getWidth() / (float) kPlateWidth;
    return {x + juce::roundToInt(platePoint.x * scale), y + juce::roundToInt(platePoint.y * scale)};
}

bool EditorWindow::click(juce::Point<float> platePoint)
{
    if (!isOpen() || !screen.canSendInput())
        return false;
    const auto at = screenPoint(platePoint);
    screen.moveTo(at.x, at.y);
    pumpMessages(kEventGapMs);
    screen.button(kLeftButton, true);
    pumpMessages(kEventGapMs);
    screen.button(kLeftButton, false);
    pumpMessages(kEventGapMs);
    // Moving away afterwards keeps hover effects out of the next capture.
    movePointerAway();
    return true;
}

bool EditorWindow::drag(juce::Point<float> from, juce::Point<float> to, int steps)
{
    if (!isOpen() || !screen.canSendInput())
        return false;
    const auto start = screenPoint(from);
    screen.moveTo(start.x, start.y);
    pumpMessages(kEventGapMs);
    screen.button(kLeftButton, true);
    pumpMessages(kEventGapMs);
    for (int i = 1; i <= steps; ++i) {
        // Move i is at fraction i/steps along the line, so the last move lands exactly on `to`.
        // With 12 steps from plate x 100 to 220, each move is 10 plate units.
        const auto at = screenPoint(from + (to - from) * ((float) i / (float) steps));
        screen.moveTo(at.x, at.y);
        pumpMessages(kEventGapMs);
    }
    screen.button(kLeftButton, false);
    pumpMessages(kEventGapMs);
    movePointerAway();
    return true;
}

void EditorWindow::movePointerAway()
{
    if (!screen.canSendInput())
        return;
    // The screen's bottom-right pixel.
    screen.moveTo(screen.width() - 1, screen.height() - 1);
    pumpMessages(kEventGapMs);
}

bool imagesMatch(const juce::Image& a, const juce::Image& b, int tolerance)
{
    // Invalid images or different sizes never match. A failed capture therefore counts as a change
    // to waitForChange and as movement to settle.
    if (!a.isValid() || !b.isValid() || a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) {
            const auto p = da.getPixelColour(x, y);
            const auto q = db.getPixelColour(x, y);
            // Compares channel by channel and ignores alpha; with tolerance 0 the channels must be
            // exactly equal.
            if (std::abs(p.getRed() - q.getRed()) > tolerance || std::abs(p.getGreen() - q.getGreen()) > tolerance
                || std::abs(p.getBlue() - q.getBlue()) > tolerance)
                return false;
        }
    return true;
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    if (!image.isValid())
        return false;
    // Removes any existing file first, since a juce::FileOutputStream writes after existing
    // content.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    juce::PNGImageFormat png;
    // The comma expression flushes, then reads the stream status, so a write error that shows only
    // on flush still yields false.
    return png.writeImageToStream(image, out) && (out.flush(), out.getStatus().wasOk());
}
}  // namespace vantik::host
