#pragma once

// The four common-controls functions under their Windows names, each forwarding to the
// version-6 library that the process-wide loader finds (see CommonControlsLoader), with
// the loader's stand-ins when it is missing. Kept in our namespace so they never collide
// with a system declaration.

#include "plugin/commctl/WinTypes.h"

namespace vantik::commctl {

// The common-controls module of this process, loaded on the first call of any function here.
HMODULE loadCommonControls();

// This library's own module.
HMODULE thisModuleHandle();

BOOL SetWindowSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id, DWORD_PTR refData);
BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id);
LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HRESULT TaskDialogIndirect(const TASKDIALOGCONFIG* config, int* pressedButton, int* radioButton,
                           BOOL* verificationChecked);

}  // namespace vantik::commctl
