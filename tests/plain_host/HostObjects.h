#pragma once

// What the host hands a plug-in instance: its application context and the component handler, which records every
// edit and restart with the thread it came on, and lets the host answer restarts as it chooses.

#include "tests/plain_host/ComObject.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantik::plain_host {

class HostApplication : public ComObject<Steinberg::Vst::IHostApplication> {
public:
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    // The host offers no objects of its own: component and controller talk to each other directly.
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) override;
};

struct HostCall {
    enum Kind { begin, perform, end, restart };
    Kind kind;
    Steinberg::Vst::ParamID id = 0;  // begin, perform, end
    double value = 0;                // perform
    Steinberg::int32 flags = 0;      // restart
    std::thread::id thread;
};

class ComponentHandler : public ComObject<Steinberg::Vst::IComponentHandler> {
public:
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    // Recorded first, then handed to the host's answer on the calling thread.
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    // Set before the instance can restart anything; called on whichever thread restarts.
    std::function<void(Steinberg::int32 flags)> onRestart;

    std::vector<HostCall> calls() const;
    size_t callCount() const;

private:
    void record(const HostCall& call);

    mutable std::mutex mutex;
    std::vector<HostCall> recorded;
};

}  // namespace vantik::plain_host
