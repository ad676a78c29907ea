#include "plugin/commctl/Platform.h"

// This build's system has no common-controls library: nothing loads, nothing is found,
// and the stand-ins do nothing visible. The plug-in on such a system never calls the
// loader; a Windows build supplies its own systemPlatform() over the Win32 calls.
#if !defined(_WIN32)

namespace vantik::commctl {

namespace {

struct NoCommonControlsPlatform final : Platform {
    HMODULE thisModuleHandle() override { return nullptr; }
    HACTCTX createActivationContext(const ActivationContextRequest&) override { return nullptr; }
    bool activateActivationContext(HACTCTX, ULONG_PTR&) override { return false; }
    void deactivateActivationContext(ULONG_PTR) override {}
    void releaseActivationContext(HACTCTX) override {}
    HMODULE loadLibrary(LPCWSTR) override { return nullptr; }
    HMODULE findLoadedModule(LPCWSTR) override { return nullptr; }
    FARPROC findFunction(HMODULE, const char*) override { return nullptr; }
    int messageBox(HWND, LPCWSTR, LPCWSTR, UINT) override { return IDOK; }
    LRESULT defaultWindowProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
};

}  // namespace

Platform& systemPlatform() noexcept
{
    // Stateless and constant-initialised: nothing runs at load time.
    static constinit NoCommonControlsPlatform platform;
    return platform;
}

}  // namespace vantik::commctl

#endif
