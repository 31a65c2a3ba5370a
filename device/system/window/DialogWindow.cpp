/*
 * Offers each message to the dialog's procedure first, turns what it reports into the message's
 * answer, and leaves unhandled messages to the default dialog handling.
 */
#include "device/system/window/DialogWindow.h"

#include "device/system/window/DeviceDialogManager.h"
#include "device/system/window/DeviceGdi.h"
#include "device/system/window/DeviceWindowManager.h"

namespace corv::device {
DialogWindow::DialogWindow(WindowServices& services, DialogCreation creation)
    : services(services),
      procedure(std::move(creation.procedure)),
      ownedFont(creation.ownedFont),
      baseUnits(creation.baseUnits) {}

DialogWindow::~DialogWindow() {
  if (ownedFont != nullptr) services.gdi.DeleteObject(ownedFont);
}

LRESULT DialogWindow::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DeviceWindowManager& windows = services.windows;
  // Cleared before each message, so that a procedure which handles one without setting a result
  // answers 0 and not what an earlier message left there.
  windows.SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
  // Read again for each message, so a procedure stored in the window later takes over from the
  // next message on.
  auto dialogProc = reinterpret_cast<DLGPROC>(windows.GetWindowLongPtrW(window, DWLP_DLGPROC));
  INT_PTR handled = FALSE;
  if (dialogProc != nullptr) {
    handled = dialogProc(window, message, wParam, lParam);
  } else if (procedure) {
    handled = procedure(window, message, wParam, lParam);
  }
  if (handled != FALSE) {
    if (DialogAnswersDirectly(message)) return handled;
    return windows.GetWindowLongPtrW(window, DWLP_MSGRESULT);
  }
  return services.dialogs.DefDlgProcW(window, message, wParam, lParam);
}

}  // namespace corv::device
