#pragma once

// A VST3 bundle loaded as a host loads it: the library of the bundle opened, ModuleEntry called, the factory taken
// from GetPluginFactory and the audio module's class found. Stays loaded until the object goes.

#include "pluginterfaces/base/ipluginbase.h"

#include <string>

namespace vantik::plain_host {

class Vst3Module {
public:
    explicit Vst3Module(const std::string& bundlePath);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    bool isLoaded() const { return factory != nullptr && hasAudioModule; }
    const std::string& error() const { return problem; }

    // A new instance of a class of the factory, asked for the interface I; null when the factory has none.
    template <typename I>
    I* create(const Steinberg::TUID classId) const
    {
        void* object = nullptr;
        if (factory == nullptr || factory->createInstance(classId, I::iid, &object) != Steinberg::kResultOk)
            return nullptr;
        return static_cast<I*>(object);
    }

    Steinberg::TUID audioModuleClass{};

private:
    void* library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    bool hasAudioModule = false;
    std::string problem;
};

}  // namespace vantik::plain_host
