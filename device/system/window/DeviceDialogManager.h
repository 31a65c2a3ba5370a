// DeviceDialogManager: the device's dialog manager: dialogs made from a module's
// templates (dialog units become pixels by the dialog font's base units), the modal
// loop, the phone's key navigation and the scrolling of a WS_VSCROLL dialog, and the
// dialog item calls. A modal run pumps the calling thread's queue; EndDialog sets the
// dialog's end and wakes the loop, which then destroys the dialog.
#pragma once

#include "device/system/window/DialogWindow.h"
#include "device/system/window/WindowServices.h"
#include "platform/WindowDialogs.h"
#include "platform/WindowResources.h"

namespace corv::device {

class DeviceDialogManager final : public DialogManager {
 public:
  explicit DeviceDialogManager(WindowServices& services);

  INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc,
                          LPARAM initParam) override;
  BOOL EndDialog(HWND dialog, INT_PTR result) override;
  BOOL IsDialogMessageW(HWND dialog, MSG* message) override;
  LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  HWND GetDlgItem(HWND dialog, int controlId) override;
  LRESULT SendDlgItemMessageW(HWND dialog, int controlId, UINT message, WPARAM wParam,
                              LPARAM lParam) override;
  BOOL SetDlgItemTextW(HWND dialog, int controlId, LPCWSTR text) override;
  UINT GetDlgItemTextW(HWND dialog, int controlId, LPWSTR text, int maxCount) override;
  BOOL CheckDlgButton(HWND dialog, int controlId, UINT check) override;
  UINT IsDlgButtonChecked(HWND dialog, int controlId) override;
  BOOL MapDialogRect(HWND dialog, RECT* rect) override;
  BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes) override;

  // The device's own ways to make and run dialogs (its message boxes use them).

  // A dialog window without controls, placed in screen pixels and hidden until its
  // modal run; its procedure is creation's.
  HWND CreateDialogWindow(const std::u16string& caption, DWORD style, DWORD exStyle,
                          const RECT& place, HWND owner, HINSTANCE instance,
                          DialogCreation creation);
  // Sends WM_INITDIALOG and, when the procedure asks for it, gives the focus to the
  // first control that takes it.
  void InitDialog(HWND dialog, LPARAM initParam);
  // Shows the dialog, disables its owner and pumps the thread's messages until the
  // dialog ends; then enables the owner, destroys the dialog and gives the focus back
  // to focusBefore. Gives EndDialog's result.
  INT_PTR RunModal(HWND dialog, HWND focusBefore);

 private:
  HWND CreateFromTemplate(HINSTANCE instance, const DialogResource& dialog, HWND owner,
                          DLGPROC dialogProc, LPARAM initParam);
  bool TakesFocus(HWND control);
  HWND FirstFocusable(HWND dialog);
  // Moves the focus to the next (or previous) control that takes it, in child order;
  // at the last (or first) one it stays.
  void MoveFocus(HWND dialog, bool forward);
  // Scrolls a WS_VSCROLL dialog's controls so that the control is in view.
  void KeepInView(HWND dialog, HWND control);
  void ResetScroll(HWND dialog, WPARAM keepPosition);

  WindowServices& services;
};

}  // namespace corv::device
