// The dialog manager's templates, modal runs and dialog item calls; key navigation
// and scrolling are in DialogNavigation.cpp.
#include "device/system/window/DeviceDialogManager.h"

#include <utility>

#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/kernel/LastError.h"
#include "device/system/screen/Screen.h"
#include "device/system/screen/TextMeasure.h"
#include "device/system/window/DeviceGdi.h"
#include "device/system/window/DeviceResources.h"
#include "device/system/window/DeviceWindowManager.h"
#include "device/system/window/controls/StaticControl.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

// Dialog units to pixels: x units are quarters of the average character width, y
// units eighths of the character height, rounded to the nearest pixel.
LONG ToPixels(LONG units, int baseUnit, int divisor) {
  // Division truncates toward zero, so a negative product is negated, rounded and negated back.
  // With base 7 and divisor 4, 5 units give (35 + 2) / 4 = 9 and -5 units give -9.
  LONG product = units * baseUnit;
  return product >= 0 ? (product + divisor / 2) / divisor : -((-product + divisor / 2) / divisor);
}

// Converts the edges, not the size, so rectangles that touch in dialog units still touch in
// pixels. A width can therefore differ by a pixel from its own conversion: with an average width
// of 6, edges 1 and 2 become 2 and 3, although one unit alone rounds to 2.
RECT ToPixels(const RECT& units, const BaseUnits& base) {
  return RECT{ToPixels(units.left, base.averageWidth, 4), ToPixels(units.top, base.height, 8),
              ToPixels(units.right, base.averageWidth, 4), ToPixels(units.bottom, base.height, 8)};
}

RECT UnitsOf(short x, short y, short cx, short cy) { return RECT{x, y, x + cx, y + cy}; }

}  // namespace

DeviceDialogManager::DeviceDialogManager(WindowServices& services) : services(services) {}

INT_PTR DeviceDialogManager::DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner,
                                             DLGPROC dialogProc, LPARAM initParam) {
  // Noted before the dialog exists, because WM_INITDIALOG may already move the focus; RunModal
  // gives it back at the end.
  HWND focusBefore = services.windows.GetFocus();
  const DialogResource* dialogTemplate = services.resources.FindDialog(instance, templateName);
  if (dialogTemplate == nullptr) {
    SetThreadLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  if (owner != nullptr && !services.windows.IsWindow(owner)) {
    SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  HWND dialog = CreateFromTemplate(instance, *dialogTemplate, owner, dialogProc, initParam);
  if (dialog == nullptr) return -1;
  return RunModal(dialog, focusBefore);
}

// Makes the bare dialog window, without controls. WS_VISIBLE is removed so that it stays hidden
// until RunModal shows it filled, and WS_CHILD so that it is a top-level window with an owner. The
// creation data is a local copy whose address goes to the window, so the pointer must not be used
// after this call.
HWND DeviceDialogManager::CreateDialogWindow(const std::u16string& caption, DWORD style,
                                             DWORD exStyle, const RECT& place, HWND owner,
                                             HINSTANCE instance, DialogCreation creation) {
  HWND dialog = services.windows.CreateWindowExW(
      exStyle, u"Dialog", caption.c_str(), style & ~(WS_VISIBLE | WS_CHILD), place.left, place.top,
      place.right - place.left, place.bottom - place.top, owner, nullptr, instance, &creation);
  // A font the window did not take stays the caller's to release.
  if (dialog == nullptr && creation.ownedFont != nullptr) {
    services.gdi.DeleteObject(creation.ownedFont);
  }
  return dialog;
}

// Builds the dialog in a fixed order: font, base units, window, dialog procedure, controls, then
// WM_INITDIALOG. Null means that the window or one of its controls could not be made. The dialog
// procedure may end or even destroy the dialog during WM_INITDIALOG, so a returned handle can
// already be dead; RunModal checks for that.
HWND DeviceDialogManager::CreateFromTemplate(HINSTANCE instance, const DialogResource& resource,
                                             HWND owner, DLGPROC dialogProc, LPARAM initParam) {
  DeviceWindowManager& windows = services.windows;
  // Without a font of its own the dialog and its controls show the system font, and
  // WM_GETFONT answers null, as on the platform.
  LOGFONTW logFont = SystemFont();
  HFONT font = nullptr;
  if ((resource.style & DS_SETFONT) != 0 && !resource.fontFace.empty()) {
    logFont = LOGFONTW{};
    logFont.lfHeight = HeightOfPoints(resource.pointSize);
    logFont.lfWeight = FW_NORMAL;
    CopyTruncated(resource.fontFace, logFont.lfFaceName, LF_FACESIZE);
    font = services.gdi.CreateFontIndirectW(&logFont);
  }
  HFONT ownedFont = font;
  // The dialog and its items are converted with the same base units, which also go to the window
  // with its creation data.
  BaseUnits units = services.measure.FontBaseUnits(logFont);
  RECT place = ToPixels(UnitsOf(resource.x, resource.y, resource.cx, resource.cy), units);
  // Template positions count from the corner of the work area, not from the owner. The items below
  // are not shifted, since a child's place is relative to its parent.
  place = RECT{place.left + screen::kWorkArea.left, place.top + screen::kWorkArea.top,
               place.right + screen::kWorkArea.left, place.bottom + screen::kWorkArea.top};
  HWND dialog = CreateDialogWindow(resource.caption, resource.style, resource.exStyle, place, owner,
                                   instance, DialogCreation{nullptr, ownedFont, units});
  if (dialog == nullptr) return nullptr;
  auto dialogWindow = windows.BehaviourAs<DialogWindow>(dialog);
  // Set only once the window exists, so messages sent during its creation do not reach the dialog
  // procedure.
  windows.SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(dialogProc));
  if (font != nullptr)
    windows.SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const DialogItemResource& item : resource.items) {
    RECT rect = ToPixels(UnitsOf(item.x, item.y, item.cx, item.cy), units);
    // The menu argument of a child window carries its control id, by which GetDlgItem finds it
    // later. WS_VISIBLE shows nothing yet, as the parent is still hidden.
    HWND control = windows.CreateWindowExW(
        item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD | WS_VISIBLE,
        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, dialog,
        reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(item.id)), instance, nullptr);
    if (control == nullptr) {
      // A dialog is made whole or not at all: one failed control takes down the window and the
      // controls made before it.
      windows.DestroyWindow(dialog);
      return nullptr;
    }
    if (!dialogWindow->originTop) dialogWindow->originTop = rect.top;
    if (font != nullptr) {
      windows.SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (item.image != 0) {
      // The bitmap is loaded only if the control really is a static one; for another class the
      // image number is ignored.
      if (auto picture = windows.BehaviourAs<StaticControl>(control)) {
        picture->AdoptImage(services.resources.LoadBitmapW(instance, MAKEINTRESOURCEW(item.image)));
      }
    }
  }
  InitDialog(dialog, initParam);
  return dialog;
}

// Runs after all controls exist, so the dialog procedure can fill them. It is offered the first
// focusable control; FALSE means that it has placed the focus itself, and then nothing is changed
// here.
void DeviceDialogManager::InitDialog(HWND dialog, LPARAM initParam) {
  DeviceWindowManager& windows = services.windows;
  HWND first = FirstFocusable(dialog);
  INT_PTR setFocus =
      windows.SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
  if (setFocus == FALSE || !windows.IsWindow(dialog)) return;
  // The procedure may have disabled, hidden or destroyed the offered control, so it is tested
  // again and another one is looked for.
  if (first == nullptr || !TakesFocus(first)) first = FirstFocusable(dialog);
  // A dialog without a control that takes the focus takes it itself, away from the
  // window that had it.
  windows.SetFocus(first != nullptr ? first : dialog);
}

// Runs a message loop until EndDialog marks the dialog ended, its window disappears, or the queue
// reports quit or an error. The window is destroyed here and not in EndDialog, so the dialog
// procedure can finish its message after calling that.
INT_PTR DeviceDialogManager::RunModal(HWND dialog, HWND focusBefore) {
  DeviceWindowManager& windows = services.windows;
  auto dialogWindow = windows.BehaviourAs<DialogWindow>(dialog);
  // Reached when the dialog procedure destroyed the window during WM_INITDIALOG.
  if (dialogWindow == nullptr) return -1;
  // The owner is the top-level window of the one the dialog was made for.
  HWND owner = windows.GetWindow(dialog, GW_OWNER);
  // Only an owner that was enabled is disabled and later enabled again. One that was already
  // disabled, perhaps by another modal dialog, stays so.
  bool ownerEnabled = owner != nullptr && windows.IsWindowEnabled(owner);
  if (ownerEnabled) windows.EnableWindow(owner, FALSE);
  // A dialog ended during WM_INITDIALOG is never shown, and the loop below is skipped.
  if (!dialogWindow->Ended()) windows.ShowWindow(dialog, SW_SHOW);
  while (!dialogWindow->Ended() && windows.IsWindow(dialog)) {
    MSG message;
    BOOL got = services.queues.GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // The thread is asked to quit: the dialog ends and the loop outside sees it too.
      services.queues.PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got == -1) break;
    // Dialog keys are handled first; a message used up there must not be dispatched a second time.
    if (!IsDialogMessageW(dialog, &message)) {
      services.queues.TranslateMessage(&message);
      services.queues.DispatchMessageW(&message);
    }
  }
  // Zero when the loop stopped without EndDialog, by a quit message, an error or the window's
  // destruction.
  INT_PTR result = dialogWindow->Ended() ? dialogWindow->Result() : 0;
  // The owner is enabled before the dialog goes, since a disabled window could not take over from
  // it. The focus is restored last, after the destruction has had its effect on it.
  if (ownerEnabled) windows.EnableWindow(owner, TRUE);
  if (windows.IsWindow(dialog)) windows.DestroyWindow(dialog);
  if (focusBefore != nullptr && windows.IsWindow(focusBefore)) windows.SetFocus(focusBefore);
  return result;
}

BOOL DeviceDialogManager::EndDialog(HWND dialog, INT_PTR result) {
  auto dialogWindow = services.windows.BehaviourAs<DialogWindow>(dialog);
  if (dialogWindow == nullptr) {
    SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Only records the result; RunModal reads it when its loop sees the dialog ended.
  dialogWindow->End(result);
  // Wakes the modal loop, which may be waiting for a message.
  services.queues.PostMessageW(dialog, WM_NULL, 0, 0);
  return TRUE;
}

// Where ids repeat, the first match in the order of Children wins. The item calls below look up
// their control here, so a missing one leaves this last error for them too.
HWND DeviceDialogManager::GetDlgItem(HWND dialog, int controlId) {
  for (HWND child : services.windows.Children(dialog)) {
    if (services.windows.GetDlgCtrlID(child) == controlId) return child;
  }
  SetThreadLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

LRESULT DeviceDialogManager::SendDlgItemMessageW(HWND dialog, int controlId, UINT message,
                                                 WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, controlId);
  // Zero may also be the control's own answer; only the last error tells a missing control apart.
  return control == nullptr ? 0 : services.windows.SendMessageW(control, message, wParam, lParam);
}

BOOL DeviceDialogManager::SetDlgItemTextW(HWND dialog, int controlId, LPCWSTR text) {
  HWND control = GetDlgItem(dialog, controlId);
  return control == nullptr ? FALSE : services.windows.SetWindowTextW(control, text);
}

UINT DeviceDialogManager::GetDlgItemTextW(HWND dialog, int controlId, LPWSTR text, int maxCount) {
  HWND control = GetDlgItem(dialog, controlId);
  if (control == nullptr) {
    // Leaves an empty string, so a caller that ignores the count does not read old buffer
    // contents.
    if (text != nullptr && maxCount > 0) text[0] = 0;
    return 0;
  }
  return static_cast<UINT>(services.windows.GetWindowTextW(control, text, maxCount));
}

BOOL DeviceDialogManager::CheckDlgButton(HWND dialog, int controlId, UINT check) {
  HWND control = GetDlgItem(dialog, controlId);
  if (control == nullptr) return FALSE;
  services.windows.SendMessageW(control, BM_SETCHECK, check, 0);
  return TRUE;
}

// A missing control gives 0, the same as an unchecked button.
UINT DeviceDialogManager::IsDlgButtonChecked(HWND dialog, int controlId) {
  return static_cast<UINT>(SendDlgItemMessageW(dialog, controlId, BM_GETCHECK, 0, 0));
}

// Converts in place, with the base units of this dialog's own font. A null rectangle is reported
// with the same error as a wrong window.
BOOL DeviceDialogManager::MapDialogRect(HWND dialog, RECT* rect) {
  auto dialogWindow = services.windows.BehaviourAs<DialogWindow>(dialog);
  if (dialogWindow == nullptr || rect == nullptr) {
    SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ToPixels(*rect, dialogWindow->Units());
  return TRUE;
}

// Checks the structure and its size only; which classes are asked for makes no difference, and
// nothing is registered here.
BOOL DeviceDialogManager::InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes) {
  if (classes == nullptr || classes->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetThreadLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

}  // namespace corv::device
