#pragma once

// The built bundle's editor as a host shows it: a hosted instance, its editor in a real window, an audio thread
// that keeps calling the audio callback, a listener for what the plug-in tells the host, and picture checks.

#include "tests/integration/StateChunk.h"
#include "tools/host/lib/EditorWindow.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vantik::testing_host {

// Calls the hosted instance's audio callback again and again on its own thread, with notes held and changing.
class AudioThread {
public:
    static constexpr int kBlock = 256;

    explicit AudioThread(juce::AudioPluginInstance& p) : instance(p)
    {
        instance.setRateAndBufferSizeDetails(48000.0, kBlock);
        instance.prepareToPlay(48000.0, kBlock);
        thread = std::thread([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        if (!thread.joinable())
            return;
        running = false;
        thread.join();
        instance.releaseResources();
    }

    int blocks() const { return blockCount.load(); }
    bool allFinite() const { return finite.load(); }
    float peak() const { return loudest.load(); }

    // Runs the message loop until the callback has run `more` more times. A blocked audio thread never gets
    // there: the test then hangs and the test runner's time limit reports it.
    void waitForBlocks(int more)
    {
        const int target = blocks() + more;
        while (blocks() < target)
            vantik::host::pumpMessages(5);
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(std::max(2, instance.getTotalNumOutputChannels()), kBlock);
        juce::MidiBuffer midi;
        const int notes[] = {60, 64, 67, 72};
        for (int block = 0; running; ++block) {
            midi.clear();
            if (block % 64 == 0) {
                const int note = notes[(block / 64) % 4];
                if (block > 0)
                    midi.addEvent(juce::MidiMessage::noteOff(1, notes[(block / 64 + 3) % 4]), 0);
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 1);
            }
            buffer.clear();
            instance.processBlock(buffer, midi);
            float blockPeak = 0.0f;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i) {
                    const float s = buffer.getSample(c, i);
                    if (!std::isfinite(s))
                        finite = false;
                    else
                        blockPeak = std::max(blockPeak, std::abs(s));
                }
            if (blockPeak > loudest.load())
                loudest = blockPeak;
            ++blockCount;
        }
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> running{true};
    std::atomic<int> blockCount{0};
    std::atomic<bool> finite{true};
    std::atomic<float> loudest{0.0f};
    std::thread thread;
};

// What the plug-in tells the host: parameter changes and gestures, apart from the host's own changes.
class HostListener : private juce::AudioProcessorListener {
public:
    struct Event {
        enum Kind { change, gestureBegin, gestureEnd } kind;
        int index;
    };

    explicit HostListener(juce::AudioPluginInstance& p) : instance(p) { instance.addListener(this); }
    ~HostListener() override { instance.removeListener(this); }

    // A change from the host's side, as automation makes it; the listener leaves it out.
    void setFromHost(int index, float value)
    {
        hostChanging = true;
        instance.getParameters()[index]->setValueNotifyingHost(value);
        hostChanging = false;
    }

    std::vector<Event> events;

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        if (!hostChanging)
            events.push_back({Event::change, index});
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back({Event::gestureBegin, index});
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back({Event::gestureEnd, index});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioPluginInstance& instance;
    bool hostChanging = false;
};

// ---- Picture checks ----

// The mean colour of each cell of a grid laid over the picture.
inline std::vector<juce::Colour> cellMeans(const juce::Image& image, int columns, int rows)
{
    std::vector<juce::Colour> means;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int x0 = image.getWidth() * c / columns, x1 = image.getWidth() * (c + 1) / columns;
            const int y0 = image.getHeight() * r / rows, y1 = image.getHeight() * (r + 1) / rows;
            double sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const auto p = data.getPixelColour(x, y);
                    sum[0] += p.getRed();
                    sum[1] += p.getGreen();
                    sum[2] += p.getBlue();
                }
            const double n = std::max(1, (x1 - x0) * (y1 - y0));
            means.push_back(juce::Colour((juce::uint8) std::lround(sum[0] / n), (juce::uint8) std::lround(sum[1] / n),
                                         (juce::uint8) std::lround(sum[2] / n)));
        }
    return means;
}

// The largest difference of any channel between the cell means of two pictures of any sizes, leaving out the
// bottom-right cell when asked (the window's resize corner, drawn in window units).
inline int largestCellDifference(const juce::Image& a, const juce::Image& b, int columns, int rows,
                                 bool withoutCorner = false)
{
    const auto ma = cellMeans(a, columns, rows), mb = cellMeans(b, columns, rows);
    int largest = 0;
    for (size_t i = 0; i < ma.size() - (withoutCorner ? 1 : 0); ++i)
        largest =
            std::max({largest, std::abs(ma[i].getRed() - mb[i].getRed()), std::abs(ma[i].getGreen() - mb[i].getGreen()),
                      std::abs(ma[i].getBlue() - mb[i].getBlue())});
    return largest;
}

// The share of pixels of two same-sized pictures that differ by more than a tolerance in some channel.
inline double differingShare(const juce::Image& a, const juce::Image& b, int tolerance)
{
    if (a.getBounds() != b.getBounds() || a.getWidth() == 0)
        return 1.0;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    long differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) {
            const auto p = da.getPixelColour(x, y), q = db.getPixelColour(x, y);
            if (std::abs(p.getRed() - q.getRed()) > tolerance || std::abs(p.getGreen() - q.getGreen()) > tolerance
                || std::abs(p.getBlue() - q.getBlue()) > tolerance)
                ++differing;
        }
    return (double) differing / ((double) a.getWidth() * a.getHeight());
}

// How much detail a picture holds: the mean brightness step between horizontal neighbours. A picture painted
// small and stretched to its size has less of it than one painted at its size.
inline double edgeDetail(const juce::Image& image)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 1; x < image.getWidth(); ++x)
            sum += std::abs(data.getPixelColour(x, y).getBrightness() - data.getPixelColour(x - 1, y).getBrightness());
    return sum / std::max(1, image.getWidth() * image.getHeight());
}

// Saves a picture next to the test program's output when a check fails, so it can be looked at.
inline juce::String keepPicture(const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(name + ".png");
    vantik::host::writePng(image, file);
    return file.getFullPathName();
}

// Keeps what a test looked at when VANTIK_PICTURES_DIR is set (not a check).
inline void keepForLooking(const juce::Image& picture, const juce::String& name)
{
    if (const char* dir = std::getenv("VANTIK_PICTURES_DIR"))
        vantik::host::writePng(picture, juce::File(juce::String(dir)).getChildFile(name + ".png"));
}

}  // namespace vantik::testing_host
