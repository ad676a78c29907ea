#pragma once

// Reference counting and interface lookup for the host's own VST3 objects. An object answers for FUnknown and for
// each of its Interfaces, lives on the heap and deletes itself on its last release.

#include "pluginterfaces/base/funknown.h"

#include <atomic>

namespace vantik::plain_host {

template <typename First, typename... Others>
class ComObject : public First, public Others... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        void* found = nullptr;
        if (iidEqual(iid, Steinberg::FUnknown::iid) || iidEqual(iid, First::iid))
            found = static_cast<First*>(this);
        ((found == nullptr && iidEqual(iid, Others::iid) ? (void) (found = static_cast<Others*>(this)) : (void) 0),
         ...);
        if (found == nullptr)
            found = otherInterface(iid);
        *obj = found;
        if (found == nullptr)
            return Steinberg::kNoInterface;
        addRef();
        return Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override
    {
        const Steinberg::uint32 left = --references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;
    // An interface the object hands out from another object (a frame's run loop); not counted here.
    virtual void* otherInterface(const Steinberg::TUID) { return nullptr; }

private:
    std::atomic<Steinberg::uint32> references{1};
};

}  // namespace vantik::plain_host
