/*
 * Keeps a check state and turns the action key and BM_CLICK into the same Click, leaving other
 * messages to the default procedure.
 */
#include "device/system/window/controls/ButtonControl.h"

#include "platform/WindowDialogs.h"

namespace corv::device {

LRESULT ButtonControl::Handle(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK:
      return static_cast<LRESULT>(check);
    case BM_SETCHECK:
      check = wParam;
      return 0;
    case BM_CLICK:
      Click();
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_TACTION) Click();
      return 0;
    default:
      return Default(message, wParam, lParam);
  }
}

void ButtonControl::Click() {
  if ((Style() & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
    // The mark changes before the parent is told, so its handler already reads the new state.
    check = check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  }
  Notify(BN_CLICKED);
}

}  // namespace corv::device
