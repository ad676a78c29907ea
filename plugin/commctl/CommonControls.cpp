/*
 * Gives the rest of the plug-in the Windows calls under their usual names, each handed to one
 * CommonControlsLoader shared by the whole process and bound to systemPlatform(). The loader is
 * built on the first call of any function here, so the library is tried at most once per process.
 * thisModuleHandle asks the platform directly and never builds the loader.
 */
#include "plugin/commctl/CommonControls.h"

#include "plugin/commctl/CommonControlsLoader.h"
#include "plugin/commctl/Platform.h"

namespace vantik::commctl {

namespace {

// Built on first use (thread-safe local static), never at library load.
CommonControlsLoader& processLoader()
{
    // The copy and assignment operators are deleted, so callers only ever reach the loader through
    // this reference.
    static CommonControlsLoader loader(systemPlatform());
    return loader;
}

}  // namespace

HMODULE loadCommonControls() { return processLoader().loadCommonControls(); }

HMODULE thisModuleHandle() { return systemPlatform().thisModuleHandle(); }

BOOL SetWindowSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id, DWORD_PTR refData)
{
    return processLoader().setWindowSubclass(window, procedure, id, refData);
}

BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id)
{
    return processLoader().removeWindowSubclass(window, procedure, id);
}

LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return processLoader().defSubclassProc(window, message, wParam, lParam);
}

HRESULT TaskDialogIndirect(const TASKDIALOGCONFIG* config, int* pressedButton, int* radioButton,
                           BOOL* verificationChecked)
{
    return processLoader().taskDialogIndirect(config, pressedButton, radioButton, verificationChecked);
}

}  // namespace vantik::commctl
