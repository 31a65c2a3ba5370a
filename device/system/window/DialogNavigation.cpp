// The dialog manager's key navigation, its default dialog procedure and the
// scrolling of a WS_VSCROLL dialog.
#include <algorithm>

#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/window/DeviceDialogManager.h"
#include "device/system/window/DeviceWindowManager.h"

namespace corv::device {

BOOL DeviceDialogManager::IsDialogMessageW(HWND dialog, MSG* message) {
  DeviceWindowManager& windows = services.windows;
  if (message == nullptr || dialog == nullptr || message->hwnd == nullptr) return FALSE;
  if (message->hwnd != dialog && !windows.IsChild(dialog, message->hwnd)) return FALSE;
  if (message->message == WM_KEYDOWN && (message->wParam == VK_UP || message->wParam == VK_DOWN)) {
    // A focused text that scrolls takes the key until it reaches its end.
    std::shared_ptr<WindowBehaviour> focused = windows.BehaviourOf(windows.GetFocus());
    if (focused == nullptr || !focused->TakesArrow(message->wParam)) {
      MoveFocus(dialog, message->wParam == VK_DOWN);
      return TRUE;
    }
  }
  // Every other key (left and right, the action key, typed text) is the focused
  // control's own.
  services.queues.DispatchMessageW(message);
  return TRUE;
}

LRESULT DeviceDialogManager::DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      services.queues.PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return 0;
    case WM_SETFOCUS:
      // A dialog passes the focus on to its first control that takes it.
      if (HWND first = FirstFocusable(dialog); first != nullptr) services.windows.SetFocus(first);
      return 0;
    case DM_GETDEFID:
      return 0;
    case DM_RESETSCROLL:
      ResetScroll(dialog, wParam);
      return 0;
    default:
      return services.windows.DefWindowProcW(dialog, message, wParam, lParam);
  }
}

bool DeviceDialogManager::TakesFocus(HWND control) {
  DeviceWindowManager& windows = services.windows;
  std::optional<WindowRecord> record = windows.Snapshot(control);
  // The dialog itself may not be shown yet: only the control's own state counts.
  if (!record || (record->style & WS_VISIBLE) == 0 || (record->style & WS_DISABLED) != 0) {
    return false;
  }
  // Built-in controls know whether they take the focus; a window of a program's own
  // class takes it when it has WS_TABSTOP.
  if (record->behaviour != nullptr && record->behaviour->TakesFocus()) return true;
  return record->procedure != nullptr && (record->style & WS_TABSTOP) != 0;
}

HWND DeviceDialogManager::FirstFocusable(HWND dialog) {
  for (HWND child : services.windows.Children(dialog)) {
    if (TakesFocus(child)) return child;
  }
  return nullptr;
}

void DeviceDialogManager::MoveFocus(HWND dialog, bool forward) {
  DeviceWindowManager& windows = services.windows;
  std::vector<HWND> children = windows.Children(dialog);
  if (!forward) std::reverse(children.begin(), children.end());
  HWND focus = windows.GetFocus();
  auto current = std::find_if(children.begin(), children.end(), [&](HWND child) {
    return child == focus || windows.IsChild(child, focus);
  });
  // Without a focused control the first (or, going up, the last) one takes it.
  auto next = current == children.end() ? children.begin() : current + 1;
  auto target = std::find_if(next, children.end(), [&](HWND child) { return TakesFocus(child); });
  if (target == children.end()) return;
  windows.SetFocus(*target);
  if ((windows.GetWindowLongW(dialog, GWL_STYLE) & static_cast<LONG>(WS_VSCROLL)) != 0) {
    KeepInView(dialog, *target);
  }
}

void DeviceDialogManager::KeepInView(HWND dialog, HWND control) {
  DeviceWindowManager& windows = services.windows;
  auto dialogWindow = windows.BehaviourAs<DialogWindow>(dialog);
  RECT client;
  RECT rect;
  if (dialogWindow == nullptr || !windows.GetClientRect(dialog, &client) ||
      !windows.GetWindowRect(control, &rect)) {
    return;
  }
  POINT topLeft{rect.left, rect.top};
  windows.ScreenToClient(dialog, &topLeft);
  LONG top = topLeft.y;
  LONG bottom = top + (rect.bottom - rect.top);
  LONG dy = 0;
  if (bottom > client.bottom) dy = client.bottom - bottom;
  if (top + dy < 0) dy = -top;
  if (dy == 0) return;
  windows.ScrollWindowEx(dialog, 0, dy, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN);
  dialogWindow->scrolled -= dy;
}

void DeviceDialogManager::ResetScroll(HWND dialog, WPARAM keepPosition) {
  DeviceWindowManager& windows = services.windows;
  auto dialogWindow = windows.BehaviourAs<DialogWindow>(dialog);
  std::vector<HWND> children = windows.Children(dialog);
  if (dialogWindow == nullptr || children.empty() || !dialogWindow->originTop) return;
  // The controls may have been scrolled by the dialog itself: how far, the first one
  // tells.
  std::optional<WindowRecord> first = windows.Snapshot(children.front());
  dialogWindow->scrolled = std::max<LONG>(0, *dialogWindow->originTop - first->rect.top);
  if (keepPosition == 0 || dialogWindow->scrolled == 0) return;
  // With nothing scrolled by the caller, a dialog whose controls fit again goes back
  // to its top.
  RECT client;
  windows.GetClientRect(dialog, &client);
  LONG lowest = 0;
  for (HWND child : children) {
    if (std::optional<WindowRecord> record = windows.Snapshot(child)) {
      lowest = std::max(lowest, record->rect.bottom);
    }
  }
  if (lowest + dialogWindow->scrolled > client.bottom) return;
  windows.ScrollWindowEx(dialog, 0, dialogWindow->scrolled, nullptr, nullptr, nullptr, nullptr,
                         SW_SCROLLCHILDREN);
  dialogWindow->scrolled = 0;
}

}  // namespace corv::device
