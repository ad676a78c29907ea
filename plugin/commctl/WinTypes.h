#pragma once

// The handful of Windows types and constants the common-controls loader speaks in,
// declared here in our own namespace so the loader builds and is tested on any system.
// Sizes follow the 64-bit Windows ABI; names follow the Windows ones so the forwarding
// functions read like the calls they stand for.

#include <cstdint>

namespace vantik::commctl {

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using UINT_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;
using WCHAR = wchar_t;
using LPCWSTR = const WCHAR*;

// Opaque handles: distinct pointer types so a window can't be passed where a module is due.
struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
struct ActivationContext__;
using HACTCTX = ActivationContext__*;  // none = nullptr (the platform maps its own invalid value)

// What the platform hands back for a function looked up by name; cast to the real type before calling.
using FARPROC = void (*)();

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;
constexpr HRESULT S_OK = 0;
constexpr int IDOK = 1;
constexpr UINT MB_OK = 0x00000000u;

// Activation-context request flags: the resource name and the module fields are filled in.
constexpr DWORD ACTCTX_FLAG_RESOURCE_NAME_VALID = 0x00000008u;
constexpr DWORD ACTCTX_FLAG_HMODULE_VALID = 0x00000080u;

// A string argument that is really a small resource number (a value below 0x10000 in a
// pointer), as Windows allows for dialog texts; it is no string and must not be read.
inline bool isResourceNumber(LPCWSTR text) noexcept { return reinterpret_cast<std::uintptr_t>(text) < 0x10000u; }

using SUBCLASSPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR idSubclass,
                                 DWORD_PTR refData);

// The task-dialog configuration, reduced to the members the plain message-box stand-in
// reads. The forwarded call hands the caller's pointer through untouched.
struct TASKDIALOGCONFIG {
    UINT cbSize = sizeof(TASKDIALOGCONFIG);
    HWND hwndParent = nullptr;
    LPCWSTR pszWindowTitle = nullptr;
    LPCWSTR pszContent = nullptr;
};

// The signatures of the four common-controls functions, as looked up in the library.
using SetWindowSubclassFn = BOOL (*)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR);
using RemoveWindowSubclassFn = BOOL (*)(HWND, SUBCLASSPROC, UINT_PTR);
using DefSubclassProcFn = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TaskDialogIndirectFn = HRESULT (*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

}  // namespace vantik::commctl
