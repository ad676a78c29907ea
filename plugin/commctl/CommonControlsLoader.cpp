#include "plugin/commctl/CommonControlsLoader.h"

namespace vantik::commctl {

namespace {

constexpr LPCWSTR kLibraryName = L"comctl32.dll";
constexpr LPCWSTR kDefaultCaption = L"VANTIK 2";
constexpr LPCWSTR kEmptyText = L"";

// A dialog text the message box can show: missing and resource-numbered texts count as none.
LPCWSTR textOr(LPCWSTR text, LPCWSTR fallback) noexcept { return isResourceNumber(text) ? fallback : text; }

}  // namespace

HMODULE CommonControlsLoader::loadCommonControls()
{
    std::call_once(loadAttempted, [this] {
        // An escaping exception would leave the flag unset and invite a retry; the
        // attempt counts as made and failed instead.
        try {
            module = loadOnce();
        } catch (...) {
            module = nullptr;
        }
    });
    return module;
}

HMODULE CommonControlsLoader::loadOnce()
{
    const ActivationContextRequest request{kActivationContextFlags, kManifestResourceId, platform.thisModuleHandle()};
    HMODULE handle = nullptr;
    if (HACTCTX context = platform.createActivationContext(request)) {
        ULONG_PTR cookie = 0;
        const bool activated = platform.activateActivationContext(context, cookie);
        handle = platform.loadLibrary(kLibraryName);
        if (activated)
            platform.deactivateActivationContext(cookie);
        platform.releaseActivationContext(context);
    } else {
        handle = platform.loadLibrary(kLibraryName);
    }
    // Whatever copy the process already has beats none at all.
    if (handle == nullptr)
        handle = platform.findLoadedModule(kLibraryName);
    return handle;
}

template <typename Fn>
Fn CommonControlsLoader::find(const char* name)
{
    HMODULE library = loadCommonControls();
    if (library == nullptr)
        return nullptr;
    return reinterpret_cast<Fn>(platform.findFunction(library, name));
}

BOOL CommonControlsLoader::setWindowSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id, DWORD_PTR refData)
{
    if (auto fn = find<SetWindowSubclassFn>("SetWindowSubclass"))
        return fn(window, procedure, id, refData);
    return FALSE;
}

BOOL CommonControlsLoader::removeWindowSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id)
{
    if (auto fn = find<RemoveWindowSubclassFn>("RemoveWindowSubclass"))
        return fn(window, procedure, id);
    return FALSE;
}

LRESULT CommonControlsLoader::defSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (auto fn = find<DefSubclassProcFn>("DefSubclassProc"))
        return fn(window, message, wParam, lParam);
    return platform.defaultWindowProc(window, message, wParam, lParam);
}

HRESULT CommonControlsLoader::taskDialogIndirect(const TASKDIALOGCONFIG* config, int* pressedButton, int* radioButton,
                                                 BOOL* verificationChecked)
{
    if (auto fn = find<TaskDialogIndirectFn>("TaskDialogIndirect"))
        return fn(config, pressedButton, radioButton, verificationChecked);

    // A plain message box with an OK button: the caller sees OK pressed, no radio button
    // chosen and the verification box unticked. Instruction, buttons, icons and callback
    // have no place in a message box and are dropped.
    if (pressedButton != nullptr)
        *pressedButton = IDOK;
    if (radioButton != nullptr)
        *radioButton = 0;
    if (verificationChecked != nullptr)
        *verificationChecked = FALSE;
    if (config != nullptr)
        platform.messageBox(config->hwndParent, textOr(config->pszContent, kEmptyText),
                            textOr(config->pszWindowTitle, kDefaultCaption), MB_OK);
    return S_OK;
}

}  // namespace vantik::commctl
