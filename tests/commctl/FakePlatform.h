/*
 * Implements the Platform interface for tests: each override answers from public script fields set
 * before the run, and most also append a named entry to a mutex-guarded call log. A test makes any
 * load step fail by nulling a handle or clearing activationSucceeds. When the caller hands back a
 * context or cookie other than the scripted one, the log reads "wrong context" or "wrong cookie".
 * Atomic counters and the mutex let several threads call at once, and loadDelay widens the window
 * in which they overlap. log() returns a copy, while messageBoxes and defaultProcCalls are read
 * directly once the callers are done.
 */
#pragma once

#include "plugin/commctl/Platform.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantik::commctl::testing {

// Turns an integer into an opaque handle type, so the script can hand out distinct, recognisable
// handle values that the fake itself only compares and never dereferences.
template <typename Handle>
Handle fakeHandle(std::uintptr_t value)
{
    return reinterpret_cast<Handle>(value);
}

// Copies each wide character into one char by plain truncation, stopping at the terminator; a null
// pointer gives an empty string, and L"Body" becomes "Body".
inline std::string narrow(LPCWSTR text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += static_cast<char>(*text);
    return out;
}

// A scriptable system: each step of the load can be made to fail, and every call is
// logged in order so a test can read back what the loader asked for.
struct FakePlatform final : Platform {
    // Script.
    HMODULE self = fakeHandle<HMODULE>(0x1000);
    HACTCTX context = fakeHandle<HACTCTX>(0x2000);  // nullptr: creation fails
    bool activationSucceeds = true;
    // Handed out only when activation succeeds, and checked again by deactivateActivationContext,
    // so a caller that deactivates with another value shows up in the log.
    ULONG_PTR activationCookie = 0x77;
    HMODULE library = fakeHandle<HMODULE>(0x3000);  // nullptr: the load fails
    HMODULE alreadyLoaded = nullptr;                // what the process has loaded on its own
    std::map<std::string, FARPROC> exports;         // the library's functions by name
    std::chrono::milliseconds loadDelay{0};         // widens the window for racing callers
    // Returned by every defaultWindowProc call, so a test can check that a caller passes the
    // result through unchanged.
    LRESULT defaultProcResult = 0x5150;

    // What happened.
    struct MessageBoxCall {
        HWND parent;
        std::string text;
        std::string caption;
        UINT style;
    };
    struct DefaultProcCall {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Atomic because several threads may call at once; these counts also cover findFunction, which
    // writes nothing to the log.
    std::atomic<int> createCalls{0};
    std::atomic<int> loadCalls{0};
    std::atomic<int> findFunctionCalls{0};
    // Holds a copy of the request from the latest createActivationContext call, for checking what
    // the loader asked the system for.
    ActivationContextRequest lastRequest;
    std::vector<MessageBoxCall> messageBoxes;  // read these once the callers are done
    std::vector<DefaultProcCall> defaultProcCalls;

    // Returns a copy taken under the mutex, so a test can read it while other threads keep adding
    // entries.
    std::vector<std::string> log() const
    {
        std::lock_guard lock(mutex);
        return calls;
    }

    HMODULE thisModuleHandle() override
    {
        note("thisModule");
        return self;
    }
    // A null scripted context makes creation fail while the call is still counted, logged and its
    // request kept.
    HACTCTX createActivationContext(const ActivationContextRequest& request) override
    {
        ++createCalls;
        note("create");
        lastRequest = request;
        return context;
    }
    // The cookie is written only on success, so after a scripted failure the caller's variable
    // keeps whatever it held before.
    bool activateActivationContext(HACTCTX ctx, ULONG_PTR& cookie) override
    {
        note(ctx == context ? "activate" : "activate (wrong context)");
        if (activationSucceeds)
            cookie = activationCookie;
        return activationSucceeds;
    }
    void deactivateActivationContext(ULONG_PTR cookie) override
    {
        note(cookie == activationCookie ? "deactivate" : "deactivate (wrong cookie)");
    }
    void releaseActivationContext(HACTCTX ctx) override
    {
        note(ctx == context ? "release" : "release (wrong context)");
    }
    // The delay comes after counting and logging, so callers that reach the load while another is
    // still sleeping each add to loadCalls.
    HMODULE loadLibrary(LPCWSTR name) override
    {
        ++loadCalls;
        note("load " + narrow(name));
        if (loadDelay.count() > 0)
            std::this_thread::sleep_for(loadDelay);
        return library;
    }
    HMODULE findLoadedModule(LPCWSTR name) override
    {
        note("findLoaded " + narrow(name));
        return alreadyLoaded;
    }
    // Answers only for the module the fake treats as present: the scripted library, or
    // alreadyLoaded when the load is scripted to fail. Any other module, null included, or an
    // unlisted name gives nullptr.
    FARPROC findFunction(HMODULE module, const char* name) override
    {
        ++findFunctionCalls;
        const HMODULE present = library != nullptr ? library : alreadyLoaded;
        if (module == nullptr || module != present)
            return nullptr;
        const auto it = exports.find(name);
        return it == exports.end() ? nullptr : it->second;
    }
    // Logs the call, records its arguments under the mutex and answers as if OK had been pressed.
    int messageBox(HWND parent, LPCWSTR text, LPCWSTR caption, UINT style) override
    {
        note("messageBox");
        std::lock_guard lock(mutex);
        messageBoxes.push_back({parent, narrow(text), narrow(caption), style});
        return IDOK;
    }
    LRESULT defaultWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        note("defaultWindowProc");
        std::lock_guard lock(mutex);
        defaultProcCalls.push_back({window, message, wParam, lParam});
        return defaultProcResult;
    }

private:
    // Every log entry passes through here under the mutex, so pushes from different threads never
    // overlap.
    void note(std::string entry)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(entry));
    }
    mutable std::mutex mutex;
    std::vector<std::string> calls;
};

}  // namespace vantik::commctl::testing
