#pragma once

// One instance of the plug-in as a host builds it from the factory: the component and its edit controller,
// connected to each other, the controller given the host's component handler. The host prepares and activates it,
// plays it from an audio thread of its own, saves and restores its state and reads its parameters.

#include "tests/plain_host/HostObjects.h"
#include "tests/plain_host/Vst3Module.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantik::plain_host {

class PluginInstance {
public:
    PluginInstance(const Vst3Module& module, HostApplication& host, ComponentHandler& handler);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    bool isReady() const { return component != nullptr && processor != nullptr && controller != nullptr; }

    // The main output and the event input on, then the processing set-up (32-bit, real time).
    bool setUp(double sampleRate, int maxBlock);
    bool setActive(bool active);
    // Processing switched on and an audio thread that plays blocks at about real time, a chord held from the
    // first block; stopped and switched off again by stopAudio (or the destructor).
    void startAudio();
    void stopAudio();

    std::vector<char> saveState() const;
    // As a host restores a session: the component's state, then the same bytes to the controller. Whether the
    // component took it. readToEnd is called once the component has read the whole state, before it takes it in.
    bool restoreState(const std::vector<char>& state, std::function<void()> readToEnd = {}) const;

    std::optional<Steinberg::Vst::ParamID> parameterTitled(const std::string& title) const;
    // The parameter flagged as the program change (its step count is the number of programs - 1).
    std::optional<Steinberg::Vst::ParameterInfo> programParameter() const;

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;

private:
    void playBlocks();

    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    bool active = false;
    int block = 512;
    double rate = 48000.0;
    std::atomic<bool> playing{false};
    std::thread audio;
};

}  // namespace vantik::plain_host
