#pragma once

#include "plugin/commctl/WinTypes.h"

namespace vantik::commctl {

// An activation-context request built from a module's manifest resource.
struct ActivationContextRequest {
    DWORD flags = 0;
    UINT resourceId = 0;
    HMODULE module = nullptr;
};

// The few operating-system calls the common-controls loader needs. The loader's logic is
// written once against this; each system supplies its own, and tests supply a fake.
struct Platform {
    virtual ~Platform() = default;

    // This library's own module (the one holding the manifest).
    virtual HMODULE thisModuleHandle() = 0;

    // Activation contexts: create gives nullptr on failure; activate reports success and
    // fills the cookie that deactivate needs.
    virtual HACTCTX createActivationContext(const ActivationContextRequest& request) = 0;
    virtual bool activateActivationContext(HACTCTX context, ULONG_PTR& cookie) = 0;
    virtual void deactivateActivationContext(ULONG_PTR cookie) = 0;
    virtual void releaseActivationContext(HACTCTX context) = 0;

    // Loads a library (nullptr on failure) / finds one already loaded in the process.
    virtual HMODULE loadLibrary(LPCWSTR name) = 0;
    virtual HMODULE findLoadedModule(LPCWSTR name) = 0;
    // A function exported by a module, or nullptr.
    virtual FARPROC findFunction(HMODULE module, const char* name) = 0;

    // The stand-ins for a missing common-controls library.
    virtual int messageBox(HWND parent, LPCWSTR text, LPCWSTR caption, UINT style) = 0;
    virtual LRESULT defaultWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// The platform of the running system.
Platform& systemPlatform() noexcept;

}  // namespace vantik::commctl
