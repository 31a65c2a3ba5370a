/*
 * Gives the controls their common helpers, each of which goes through the window manager with the
 * control's own handle, so style, text and font are kept with the window and not in the control.
 */
#include "device/system/window/controls/Control.h"

#include "device/system/screen/TextMeasure.h"
#include "device/system/window/DeviceGdi.h"
#include "device/system/window/DeviceWindowManager.h"

namespace corv::device {

// Sends rather than posts: the parent has handled the notification when this returns, and may have
// changed the control meanwhile.
void Control::Notify(WORD code) {
  DeviceWindowManager& windows = services.windows;
  HWND parent = windows.GetParent(window);
  if (parent == nullptr) return;
  auto id = static_cast<WORD>(windows.GetDlgCtrlID(window));
  windows.SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(window));
}

LRESULT Control::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  return services.windows.DefWindowProcW(window, message, wParam, lParam);
}

DWORD Control::Style() {
  return static_cast<DWORD>(services.windows.GetWindowLongW(window, GWL_STYLE));
}

std::u16string Control::Text() {
  std::optional<WindowRecord> record = services.windows.Snapshot(window);
  // A window that is gone reads as empty text.
  return record ? record->text : std::u16string();
}

void Control::StoreText(const std::u16string& text) {
  // Going straight to the default procedure passes by the control's own WM_SETTEXT case, which in
  // an edit control would reset the caret.
  Default(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

LOGFONTW Control::Font() {
  auto font = reinterpret_cast<HGDIOBJ>(Default(WM_GETFONT, 0, 0));
  return services.gdi.FontOf(font).value_or(SystemFont());
}

}  // namespace corv::device
