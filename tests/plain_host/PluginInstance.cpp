/*
 * Builds one plug-in instance from the module's factory. The constructor creates and initializes
 * the component, queries its audio processor, creates the controller from the component's
 * controller class id, links the two connection points both ways and gives the controller the
 * host's handler. The destructor undoes these steps in reverse order. Audio runs on a thread of
 * its own that calls process at about real-time pace while the atomic playing flag stays set.
 * State moves through a StateStream: it is saved from the component, and on restore the same bytes
 * go to the component and then to the controller.
 */
#include "tests/plain_host/PluginInstance.h"

#include "tests/plain_host/ComObject.h"
#include "tests/plain_host/StateStream.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <chrono>
#include <cstring>

namespace vantik::plain_host {
using namespace Steinberg;

namespace {
// Asks the object for interface I. A non-null result carries the reference queryInterface added,
// so the caller must release it, as the destructor does through releaseAndClear. A null object or
// any result other than kResultOk gives null.
template <typename I>
I* query(FUnknown* object)
{
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(I::iid, &found) != kResultOk)
        return nullptr;
    return static_cast<I*>(found);
}

// Nulling the pointer after release keeps a later null check, or a second call, from releasing the
// same object twice.
template <typename I>
void releaseAndClear(I*& object)
{
    if (object != nullptr)
        object->release();
    object = nullptr;
}

// The block's events: a chord in the first block, nothing after.
class BlockEvents : public ComObject<Vst::IEventList> {
public:
    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }
    // An index outside 0..size-1 returns kInvalidArgument and leaves e untouched.
    tresult PLUGIN_API getEvent(int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= (int32) events.size())
            return kInvalidArgument;
        e = events[(size_t) index];
        return kResultOk;
    }
    // playBlocks clears the list after every process call, so the chord it adds reaches the
    // plug-in only in the first block.
    tresult PLUGIN_API addEvent(Vst::Event& e) override
    {
        events.push_back(e);
        return kResultOk;
    }
    std::vector<Vst::Event> events;
};

// Offers no input queues and hands back a null queue to any attempt to add one, so parameter
// changes written by the plug-in are dropped.
class NoParameterChanges : public ComObject<Vst::IParameterChanges> {
public:
    int32 PLUGIN_API getParameterCount() override { return 0; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32) override { return nullptr; }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32& index) override
    {
        index = 0;
        return nullptr;
    }
};

// Value-initialisation zeroes the other fields, so sampleOffset is 0 and the note starts at the
// top of the block. A noteId of -1 means the note has no id.
Vst::Event noteOn(int16 pitch)
{
    Vst::Event e{};
    e.type = Vst::Event::kNoteOnEvent;
    e.noteOn.channel = 0;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = 0.8f;
    e.noteOn.noteId = -1;
    return e;
}
}  // namespace

// Any failed step returns early and leaves the later pointers null, so isReady reports false. A
// component that initialized stays held and is terminated by the destructor.
PluginInstance::PluginInstance(const Vst3Module& module, HostApplication& host, ComponentHandler& handler)
{
    component = module.create<Vst::IComponent>(module.audioModuleClass);
    if (component == nullptr || component->initialize(&host) != kResultOk)
        return;
    processor = query<Vst::IAudioProcessor>(component);
    TUID controllerClass;
    // If the component gives no controller class id, controller stays null and the next check ends
    // construction.
    if (component->getControllerClassId(controllerClass) == kResultOk)
        controller = module.create<Vst::IEditController>(controllerClass);
    if (controller == nullptr || controller->initialize(&host) != kResultOk) {
        releaseAndClear(controller);
        return;
    }
    componentPoint = query<Vst::IConnectionPoint>(component);
    controllerPoint = query<Vst::IConnectionPoint>(controller);
    // The two are linked only when both offer a connection point. Otherwise they stay unlinked,
    // and the destructor skips disconnect under the same condition.
    if (componentPoint != nullptr && controllerPoint != nullptr) {
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);
    }
    controller->setComponentHandler(&handler);
}

PluginInstance::~PluginInstance()
{
    // The audio thread is joined first, so no process call overlaps deactivation or terminate.
    stopAudio();
    if (active)
        setActive(false);
    if (componentPoint != nullptr && controllerPoint != nullptr) {
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
    }
    releaseAndClear(componentPoint);
    releaseAndClear(controllerPoint);
    if (controller != nullptr) {
        controller->setComponentHandler(nullptr);
        controller->terminate();
    }
    releaseAndClear(controller);
    releaseAndClear(processor);
    if (component != nullptr)
        component->terminate();
    releaseAndClear(component);
}

// Needs isReady. The rate and block kept here size the buffers and set the pace in playBlocks.
// Only bus 0 of each kind is switched on.
bool PluginInstance::setUp(double sampleRate, int maxBlock)
{
    rate = sampleRate;
    block = maxBlock;
    component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    component->activateBus(Vst::kEvent, Vst::kInput, 0, true);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maxBlock, sampleRate};
    return processor->setupProcessing(setup) == kResultOk;
}

bool PluginInstance::setActive(bool on)
{
    // The flag is recorded even when the component refuses, so the destructor still tries to
    // deactivate.
    active = on;
    return component->setActive(on ? 1 : 0) == kResultOk;
}

void PluginInstance::startAudio()
{
    // exchange makes a second start while playing do nothing. Processing is switched on before the
    // thread makes its first process call.
    if (playing.exchange(true))
        return;
    processor->setProcessing(1);
    audio = std::thread([this] { playBlocks(); });
}

void PluginInstance::stopAudio()
{
    // Does nothing if audio was never started. The join comes before setProcessing(0), so process
    // is never called after processing is off.
    if (!playing.exchange(false))
        return;
    audio.join();
    processor->setProcessing(0);
}

void PluginInstance::playBlocks()
{
    std::vector<float> left((size_t) block), right((size_t) block);
    float* channels[] = {left.data(), right.data()};
    Vst::AudioBusBuffers output{};
    output.numChannels = 2;
    output.channelBuffers32 = channels;
    auto* events = new BlockEvents;
    for (int16 pitch : {60, 64, 67})
        events->events.push_back(noteOn(pitch));
    auto* changes = new NoParameterChanges;

    // Example: a block of 512 at 48000 Hz gives 1e6*512/48000 = 10666.67, truncated to 10666 µs.
    const auto period = std::chrono::microseconds((long long) (1e6 * block / rate));
    auto next = std::chrono::steady_clock::now();
    while (playing.load()) {
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = block;
        data.numOutputs = 1;
        data.outputs = &output;
        data.inputEvents = events;
        data.inputParameterChanges = changes;
        processor->process(data);
        events->events.clear();
        next += period;
        std::this_thread::sleep_until(next);
        // Keeps the deadline at most one period behind now. After a stall the loop plays one block
        // at once and then paces again, with no burst of catch-up blocks.
        next = std::max(next, std::chrono::steady_clock::now() - period);
    }
    events->release();
    changes->release();
}

std::vector<char> PluginInstance::saveState() const
{
    auto* stream = new StateStream;
    std::vector<char> bytes;
    // If getState fails, the result is an empty vector.
    if (component->getState(stream) == kResultOk)
        bytes = stream->data();
    stream->release();
    return bytes;
}

bool PluginInstance::restoreState(const std::vector<char>& state, std::function<void()> readToEnd) const
{
    // readToEnd runs inside setState, when the component's read first comes back with zero bytes.
    auto* stream = new StateStream(state, std::move(readToEnd));
    const bool ok = component->setState(stream) == kResultOk;
    // The controller only follows the component (the SDK's base controller answers "not implemented").
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState(stream);
    stream->release();
    return ok;
}

std::optional<Vst::ParamID> PluginInstance::parameterTitled(const std::string& title) const
{
    // Titles are turned into ASCII in at most 128 chars plus a terminator. Parameters whose info
    // cannot be read are skipped, and the first exact match wins.
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;
        char text[129] = {};
        UString(info.title, 128).toAscii(text, 128);
        if (title == text)
            return info.id;
    }
    return std::nullopt;
}

std::optional<Vst::ParameterInfo> PluginInstance::programParameter() const
{
    // Returns the first parameter flagged as the program change, or nullopt if none is.
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk
            && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            return info;
    }
    return std::nullopt;
}

}  // namespace vantik::plain_host
