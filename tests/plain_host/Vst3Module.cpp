/*
 * Loads a VST3 bundle's shared library, calls ModuleEntry with its handle, takes the factory from
 * GetPluginFactory and picks the first class in the audio-effect category. Each failure stores a
 * message in problem and stops, which leaves isLoaded false. The destructor releases the factory
 * and calls ModuleExit but never closes the library.
 */
#include "tests/plain_host/Vst3Module.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <cstring>
#include <dlfcn.h>

namespace vantik::plain_host {
namespace {
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();

// NAME.vst3/Contents/x86_64-linux/NAME.so
std::string libraryOf(const std::string& bundlePath)
{
    // Trailing slashes are stripped first. Example: "/p/Synth.vst3/" becomes
    // "/p/Synth.vst3/Contents/x86_64-linux/Synth.so".
    std::string bundle = bundlePath;
    while (!bundle.empty() && bundle.back() == '/')
        bundle.pop_back();
    const auto slash = bundle.find_last_of('/');
    std::string name = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
    if (const auto dot = name.rfind(".vst3"); dot != std::string::npos)
        name.erase(dot);
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}
}  // namespace

Vst3Module::Vst3Module(const std::string& bundlePath)
{
    const std::string path = libraryOf(bundlePath);
    // With RTLD_NOW, unresolved symbols make dlopen fail here rather than at a later call.
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        problem = "cannot open " + path + ": " + dlerror();
        return;
    }
    const auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(library, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(library, "GetPluginFactory"));
    // ModuleEntry runs only when both symbols exist. An entry that returns false gets the same
    // message as a missing symbol.
    if (entry == nullptr || getFactory == nullptr || !entry(library)) {
        problem = "no ModuleEntry or GetPluginFactory in " + path;
        return;
    }
    factory = getFactory();
    if (factory == nullptr) {
        problem = "GetPluginFactory gave no factory";
        return;
    }
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i) {
        Steinberg::PClassInfo info;
        if (factory->getClassInfo(i, &info) == Steinberg::kResultOk
            && std::strcmp(info.category, kVstAudioEffectClass) == 0) {
            std::memcpy(audioModuleClass, info.cid, sizeof(Steinberg::TUID));
            hasAudioModule = true;
            return;
        }
    }
    problem = "the factory lists no audio module class";
}

Vst3Module::~Vst3Module()
{
    if (factory != nullptr)
        factory->release();
    // The library stays mapped: the framework inside may still have threads winding down.
    if (library != nullptr)
        if (const auto exit = reinterpret_cast<ModuleExitProc>(dlsym(library, "ModuleExit")))
            exit();
}

}  // namespace vantik::plain_host
