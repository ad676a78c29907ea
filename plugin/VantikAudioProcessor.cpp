/*
 * Sets up, prepares and tears down the processor. The constructor builds the parameter tree from
 * the spec rows, caches each row's parameter and raw-value pointers, pins the exact defaults, and
 * prepares the engine at a fallback rate, so blocks can render before the host prepares.
 * prepareToPlay prepares again with a checked rate and block size, then takes a whole snapshot
 * under the whole-patch mutex and clears the fade state. Snapshots read each row's raw atomic
 * through exactValues and then merge in the given extras. The destructor waits briefly for audio
 * callbacks still running before it releases the engine.
 */
#include "plugin/VantikAudioProcessor.h"

#include "patch/ParamSpec.h"

#include <chrono>
#include <thread>

namespace {
// Used when the host's rate is at or below kLowestSampleRate, and for the constructor's prepare.
constexpr double kFallbackSampleRate = 48000.0;
constexpr double kLowestSampleRate = 1000.0;
// prepareToPlay never prepares a smaller block: a host maximum of 64 still prepares 512.
constexpr int kSmallestPreparedBlock = 512;
// Limits how long the destructor waits for callbacksInFlight; after this the engine is released
// anyway.
constexpr auto kDestructorWait = std::chrono::milliseconds(30);
// Room for kMaxEvents three-byte messages with their positions and sizes.
constexpr size_t kChunkMidiBytes =
    (size_t) VantikAudioProcessor::kMaxEvents * (sizeof(juce::int32) + sizeof(juce::uint16) + 3);
}  // namespace

VantikAudioProcessor::VantikAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)
                         .withInput("Input", juce::AudioChannelSet::stereo(), false)),
      parameterTree(*this, nullptr, "PARAMS", createParameterLayout()), exactValues(vantik::kParamCount),
      extras(vantik::PatchExtras{})
{
    for (auto& m : meterValues)
        m.store(0.0f, std::memory_order_relaxed);

    const vantik::Patch init = vantik::makeInitPatch();
    publishExtras(vantik::extractPatchExtras(init));
    // Must come before the pin loop and snapshotPatch, which both read these pointers.
    cacheParameterPointers();

    // The tree computes each value back from its normalised default; remember the exact defaults.
    const auto& specs = vantik::getParamSpecs();
    for (int i = 0; i < (int) specs.size() && i < (int) rawValuePointers.size(); ++i)
        if (const auto* raw = rawValuePointers[(size_t) i])
            exactValues.pin(i, vantik::readParamValue(init, specs[(size_t) i]), raw->load());

    // Fills both slots, so blockPatch returns a whole patch whichever slot is held.
    blockPatches[0] = blockPatches[1] = snapshotPatch();

    randomState = juce::Time::getMillisecondCounter();
    writeMarkerFile();
    events.reserve(kMaxEvents);
    chunkMidi.ensureSize(kChunkMidiBytes);
    engineHost.prepare(kFallbackSampleRate, kMaxBlock);
    conversionBuffer.setSize(2, kMaxBlock);

    // Fill the process-wide latency cache for every oversampling factor before any audio runs.
    for (int quality = 0; quality <= 2; ++quality) {
        // Only the quality differs between the three patches; latencyFor is called to fill the
        // cache and its result is discarded.
        vantik::Patch p = init;
        p.global.quality = quality;
        (void) engineHost.latencyFor(p);
    }
}

VantikAudioProcessor::~VantikAudioProcessor()
{
    // Cleared before the wait, which yields until no callback is in flight or kDestructorWait has
    // passed.
    alive.store(false, std::memory_order_seq_cst);
    const auto start = std::chrono::steady_clock::now();
    while (callbacksInFlight.load(std::memory_order_seq_cst) != 0
           && std::chrono::steady_clock::now() - start < kDestructorWait)
        std::this_thread::yield();
    engineHost.release();
}

juce::AudioProcessorValueTreeState::ParameterLayout VantikAudioProcessor::createParameterLayout()
{
    const vantik::Patch init = vantik::makeInitPatch();
    std::vector<std::unique_ptr<juce::AudioProcessorParameterGroup>> groups;
    std::vector<juce::String> groupIds;

    for (const auto& row : vantik::getParamSpecs()) {
        // A skew of 0 in a row means linear, since 0 is not a usable skew for NormalisableRange.
        const float skew = row.skew == 0.0f ? 1.0f : row.skew;
        juce::NormalisableRange<float> range(row.min, row.max, 0.0f, skew, false);
        auto parameter = std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{row.id, 1}, row.name, range,
                                                                     vantik::readParamValue(init, row));
        const juce::String groupId(row.groupId);
        // Groups appear in the order their groupId is first seen, and a later row with the same id
        // joins that group even when other rows come between them.
        auto found = std::find(groupIds.begin(), groupIds.end(), groupId);
        if (found == groupIds.end()) {
            groupIds.push_back(groupId);
            groups.push_back(std::make_unique<juce::AudioProcessorParameterGroup>(groupId, row.groupName, "|"));
            // push_back may invalidate the iterator, so it is set again to the new last entry.
            found = groupIds.end() - 1;
        }
        groups[(size_t) (found - groupIds.begin())]->addChild(std::move(parameter));
    }

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (auto& g : groups)
        layout.add(std::move(g));
    return layout;
}

void VantikAudioProcessor::cacheParameterPointers()
{
    const auto& specs = vantik::getParamSpecs();
    // Cleared so a second call rebuilds the vectors instead of appending; entry i of both matches
    // spec row i.
    parameterPointers.clear();
    rawValuePointers.clear();
    parameterPointers.reserve(specs.size());
    rawValuePointers.reserve(specs.size());
    for (const auto& row : specs) {
        parameterPointers.push_back(parameterTree.getParameter(row.id));
        rawValuePointers.push_back(parameterTree.getRawParameterValue(row.id));
    }
}

vantik::Patch VantikAudioProcessor::snapshotPatch() const { return snapshotWith(extras.read()); }

vantik::Patch VantikAudioProcessor::snapshotWith(const vantik::PatchExtras& record) const noexcept
{
    vantik::Patch p;
    snapshotInto(p, record);
    return p;
}

void VantikAudioProcessor::snapshotInto(vantik::Patch& p, const vantik::PatchExtras& record) const noexcept
{
    // Starting from Init means a row that is skipped or lies beyond n keeps its Init value.
    p = vantik::makeInitPatch();
    const auto& specs = vantik::getParamSpecs();
    const size_t n = std::min({specs.size(), parameterPointers.size(), rawValuePointers.size()});
    for (size_t i = 0; i < n; ++i) {
        const auto* raw = rawValuePointers[i];
        if (parameterPointers[i] == nullptr || raw == nullptr)
            continue;
        // Gives the pinned exact value while the raw value still equals what was stored for it,
        // and the raw value otherwise.
        const float value = exactValues.resolve((int) i, raw->load(std::memory_order_relaxed));
        vantik::writeParamValue(p, specs[i], value);
    }
    vantik::mergePatchExtras(p, record);
}

juce::RangedAudioParameter* VantikAudioProcessor::getParameterById(const juce::String& identifier)
{
    return parameterTree.getParameter(identifier);
}

void VantikAudioProcessor::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    // A rate of 0 becomes 48000.
    const double rate = sampleRate > kLowestSampleRate ? sampleRate : kFallbackSampleRate;
    // Clamped to 1..kMaxBlock, then raised to at least 512: 100000 gives 8192 and 0 gives 512.
    const int block = std::max(kSmallestPreparedBlock, juce::jlimit(1, kMaxBlock, maximumBlockSize));
    engineHost.prepare(rate, block);

    {
        // The patch the first blocks play until they take their own snapshot: taken whole, so no change on
        // another thread can be half in it. No fade follows a prepare, even if a change was pending.
        const std::lock_guard<std::recursive_mutex> lock(wholePatchMutex);
        blockPatches[heldPatch] = snapshotPatch();
        // Marks every change completed so far as seen, so none of them starts a fade after the
        // prepare.
        patchChangeSeen = patchChangeCount.load(std::memory_order_acquire);
    }
    fadeInDelay = 0;
    fadeRemaining = 0;
    fadeOutRemaining = 0;
    silentUntilChange = false;
    instrumentAtRest = true;
    const int latency = engineHost.latencyFor(blockPatch());
    // The bypass path is prepared with this same latency.
    setLatencySamples(latency);

    if ((int) events.capacity() < kMaxEvents)
        events.reserve(kMaxEvents);
    events.clear();
    heldBack.allocate();
    // Reallocates only when the buffer is smaller, so a repeated prepare keeps the existing
    // memory.
    if ((int) monoScratch.size() < kMaxBlock)
        monoScratch.assign((size_t) kMaxBlock, 0.0f);
    bypass.prepare(latency);
    if (conversionBuffer.getNumSamples() < kMaxBlock)
        conversionBuffer.setSize(2, kMaxBlock);
    chunkMidi.ensureSize(kChunkMidiBytes);
}

void VantikAudioProcessor::releaseResources()
{
    engineHost.release();
    instrumentAtRest = true;
    // Swapping with an empty vector frees the capacity, which clear would keep; prepareToPlay
    // reserves it again.
    std::vector<vantik::EngineEvent>().swap(events);
    heldBack.release();
    std::vector<float>().swap(monoScratch);
    bypass.release();
}

void VantikAudioProcessor::reset()
{
    engineHost.reset();
    bypass.reset();
    // The engine is silent now, so the output opens at once; a change still pending fades out this silence.
    fadeInDelay = 0;
    fadeRemaining = 0;
    fadeOutRemaining = 0;
    silentUntilChange = false;
    heldBack.clear();
    instrumentAtRest = true;
}

bool VantikAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();
    const bool outOk = out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
    // The output must be mono or stereo, while the input may also be disabled.
    const bool inOk = in.isDisabled() || in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
    return outOk && inOk;
}

void VantikAudioProcessor::writeMarkerFile()
{
    const auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                            .getChildFile("Vantik Revevedodid")
                            .getChildFile("VANTIK 2");
    (void) folder.createDirectory();
    const auto marker = folder.getChildFile("plugin.txt");
    // Written only once; an existing marker is left as it is.
    if (marker.existsAsFile())
        return;
    static constexpr char kLine[] = "VANTIK 2\r\n";
    (void) marker.replaceWithData(kLine, sizeof kLine - 1);
}

// The framework's entry point; the caller owns the returned processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new VantikAudioProcessor(); }
