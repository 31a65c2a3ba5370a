// The smartphone shell contract: full-screen dialogs, the soft-key bar made from a
// menu (its two top-level items are the soft keys; a pop-up item opens its menu), the
// Back key's override, and the phone's message box. The soft-key bar is a window of
// its own, owned by the window it serves.
#pragma once

#include "platform/WindowTypes.h"

struct SHINITDLGINFO {
  DWORD dwMask = 0;
  HWND hDlg = nullptr;
  DWORD dwFlags = 0;
};
inline constexpr DWORD SHIDIM_FLAGS = 0x0001;
inline constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
inline constexpr DWORD SHIDIF_SIZEDLG = 0x0002;
inline constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;

struct SHMENUBARINFO {
  DWORD cbSize = sizeof(SHMENUBARINFO);
  HWND hwndParent = nullptr;
  DWORD dwFlags = 0;
  UINT nToolBarId = 0;
  HINSTANCE hInstRes = nullptr;
  int nBmpId = 0;
  int cBmpImages = 0;
  HWND hwndMB = nullptr;
  COLORREF clrBk = 0;
};
inline constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;
inline constexpr DWORD SHCMBF_HIDDEN = 0x0002;
inline constexpr DWORD SHCMBF_HMENU = 0x0010;

// Sent to a soft-key bar: wParam a key (VK_TBACK), lParam MAKELPARAM(mask, value) of
// SHMBOF_ flags. NODEFAULT stops the key's own action; NOTIFY sends the owner
// WM_HOTKEY with the key in lParam's high word.
inline constexpr UINT SHCMBM_OVERRIDEKEY = WM_USER + 403;
inline constexpr WORD SHMBOF_NODEFAULT = 0x0001;
inline constexpr WORD SHMBOF_NOTIFY = 0x0002;

// WM_SETTINGCHANGE's wParam when the shell has changed the work area.
inline constexpr WPARAM SETTINGCHANGE_RESET = 0x3002;

// MessageBoxW types and their parts.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;

namespace corv {

class PhoneShell {
 public:
  virtual ~PhoneShell() = default;

  // Prepares a dialog for the phone; SHIDIF_SIZEDLGFULLSCREEN sizes it to the work
  // area (the dialog gets WM_SIZE).
  virtual BOOL SHInitDialog(SHINITDLGINFO* info) = 0;
  // Makes the soft-key bar of info->hwndParent from the menu resource nToolBarId of
  // hInstRes (SHCMBF_HMENU) and returns it in info->hwndMB.
  virtual BOOL SHCreateMenuBar(SHMENUBARINFO* info) = 0;
  // The soft-key bar of a window; null when it has none.
  virtual HWND SHFindMenuBar(HWND window) = 0;
  // Hands an overridden Back key (WM_HOTKEY with VK_TBACK) to the focus window as a
  // backspace.
  virtual void SHSendBackToFocusWindow(UINT message, WPARAM wParam, LPARAM lParam) = 0;

  // The phone's message box: the caption in the title bar, the text in the body and
  // the answers on the soft keys (OK; Yes and No; ...). Modal over its owner; gives
  // the answer (IDOK, IDYES, ...), 0 when no box can be shown.
  virtual int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) = 0;
};

}  // namespace corv
