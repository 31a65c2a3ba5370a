// The soft-key bar every dialog makes for itself in its WM_INITDIALOG handler: from a
// menu resource of the program's module, owned by the dialog.
#pragma once

#include "platform/Platform.h"
#include "platform/WindowShell.h"

namespace corv {

// The bar's window; null when it cannot be made.
inline HWND CreateSoftKeyBar(const Platform& platform, HWND dialog, HINSTANCE resources,
                             WORD menu) {
  SHMENUBARINFO info;
  info.hwndParent = dialog;
  info.dwFlags = SHCMBF_HMENU;
  info.nToolBarId = menu;
  info.hInstRes = resources;
  return platform.phoneShell->SHCreateMenuBar(&info) ? info.hwndMB : nullptr;
}

}  // namespace corv
