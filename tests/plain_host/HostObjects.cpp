/*
 * Records every component-handler call with its kind, parameter, value or flags and calling
 * thread, under a mutex since calls may come from any thread; the host application only names
 * itself and makes nothing.
 */
#include "tests/plain_host/HostObjects.h"

#include "pluginterfaces/base/ustring.h"

namespace vantik::plain_host {
using namespace Steinberg;

tresult PLUGIN_API HostApplication::getName(Vst::String128 name)
{
    UString(name, 128).fromAscii("VANTIK plain test host");
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID, TUID, void** obj)
{
    *obj = nullptr;
    // obj is cleared first so the caller never reads a stale pointer.
    return kNotImplemented;
}

void ComponentHandler::record(const HostCall& call)
{
    const std::lock_guard<std::mutex> lock(mutex);
    recorded.push_back(call);
}

tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID id)
{
    record({HostCall::begin, id, 0, 0, std::this_thread::get_id()});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
    record({HostCall::perform, id, value, 0, std::this_thread::get_id()});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID id)
{
    record({HostCall::end, id, 0, 0, std::this_thread::get_id()});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
    // Recorded before onRestart runs, so the call is on record even when the answer blocks; an
    // empty onRestart is skipped.
    record({HostCall::restart, 0, 0, flags, std::this_thread::get_id()});
    if (onRestart)
        onRestart(flags);
    return kResultOk;
}

std::vector<HostCall> ComponentHandler::calls() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    // A copy, so callers scan it while further calls keep being recorded.
    return recorded;
}

size_t ComponentHandler::callCount() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return recorded.size();
}

}  // namespace vantik::plain_host
