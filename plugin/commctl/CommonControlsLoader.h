#pragma once

#include "plugin/commctl/Platform.h"
#include "plugin/commctl/WinTypes.h"

#include <mutex>

namespace vantik::commctl {

// Loads the version-6 common-controls library once, inside an activation context made
// from this library's manifest (so a host that never asked for version 6 still gets it),
// and forwards the four functions the framework's window code calls, with plain
// stand-ins when the library or a function is missing.
//
// The first call decides for the whole lifetime of the loader: a failed load is not
// retried. Safe to call from several threads at once; only the library handle is kept,
// each function is looked up on every call.
class CommonControlsLoader {
public:
    static constexpr UINT kManifestResourceId = 2;
    static constexpr DWORD kActivationContextFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;

    explicit CommonControlsLoader(Platform& platform) noexcept : platform(platform) {}
    CommonControlsLoader(const CommonControlsLoader&) = delete;
    CommonControlsLoader& operator=(const CommonControlsLoader&) = delete;

    // The common-controls module, or nullptr when it could not be had.
    HMODULE loadCommonControls();

    BOOL setWindowSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id, DWORD_PTR refData);
    BOOL removeWindowSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id);
    LRESULT defSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HRESULT taskDialogIndirect(const TASKDIALOGCONFIG* config, int* pressedButton, int* radioButton,
                               BOOL* verificationChecked);

private:
    HMODULE loadOnce();
    template <typename Fn>
    Fn find(const char* name);

    Platform& platform;
    std::once_flag loadAttempted;
    HMODULE module = nullptr;
};

}  // namespace vantik::commctl
