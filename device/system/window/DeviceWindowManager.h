// DeviceWindowManager: the device's window manager: the window tree of the process,
// its classes, messages to window procedures, geometry, focus and activation.
// Thread-safe: the tree has one lock, never held while a procedure runs; a message
// for another thread's window is handed to that thread's loop and waited for. A
// window's behaviour runs only on the window's own thread.
//
// Every top-level window is either shown to the user or not; the foreground window
// is the one that takes the phone's keys: the window most recently shown, focused or
// brought forward, and, when it goes, its owner.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "device/system/window/WindowClasses.h"
#include "device/system/window/WindowTree.h"
#include "platform/WindowManager.h"

namespace corv::device {

class DeviceMessageQueue;

class DeviceWindowManager final : public WindowManager {
 public:
  DeviceWindowManager(DeviceMessageQueue& queues, WindowClasses& classes);

  ATOM RegisterClassW(const WNDCLASSW* windowClass) override;
  HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                       int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                       LPVOID parameter) override;
  BOOL DestroyWindow(HWND window) override;
  BOOL IsWindow(HWND window) override;
  LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  HWND GetWindow(HWND window, UINT relation) override;
  HWND GetParent(HWND window) override;
  int GetClassNameW(HWND window, LPWSTR className, int maxCount) override;
  int GetWindowTextW(HWND window, LPWSTR text, int maxCount) override;
  int GetWindowTextLengthW(HWND window) override;
  BOOL SetWindowTextW(HWND window, LPCWSTR text) override;
  int GetDlgCtrlID(HWND window) override;

  BOOL GetWindowRect(HWND window, RECT* rect) override;
  BOOL GetClientRect(HWND window, RECT* rect) override;
  BOOL ScreenToClient(HWND window, POINT* point) override;
  BOOL ClientToScreen(HWND window, POINT* point) override;
  BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                    UINT flags) override;
  BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) override;
  int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scrollRect, const RECT* clipRect,
                     HRGN update, RECT* updateRect, UINT flags) override;

  LONG GetWindowLongW(HWND window, int index) override;
  LONG SetWindowLongW(HWND window, int index, LONG value) override;
  LONG_PTR GetWindowLongPtrW(HWND window, int index) override;
  LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) override;

  BOOL ShowWindow(HWND window, int command) override;
  BOOL IsWindowVisible(HWND window) override;
  BOOL EnableWindow(HWND window, BOOL enable) override;
  BOOL IsWindowEnabled(HWND window) override;

  HWND GetFocus() override;
  HWND SetFocus(HWND window) override;
  HWND GetActiveWindow() override;
  HWND GetForegroundWindow() override;
  BOOL SetForegroundWindow(HWND window) override;
  BOOL BringWindowToTop(HWND window) override;
  HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) override;

  int GetSystemMetrics(int index) override;
  BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni) override;

  // The device's own ways into the tree, for the rest of the window system.

  // Delivers a message taken from a thread's queue to its window's procedure.
  LRESULT DispatchPosted(const MSG& message);
  // The thread that owns a window; 0 for a handle that is not a window.
  DWORD ThreadOf(HWND window);
  // A window's behaviour as the given kind; null when it is of another kind.
  template <typename T>
  std::shared_ptr<T> BehaviourAs(HWND window) {
    return std::dynamic_pointer_cast<T>(BehaviourOf(window));
  }
  std::shared_ptr<WindowBehaviour> BehaviourOf(HWND window);
  // A copy of a window's record; none for a handle that is not a window.
  std::optional<WindowRecord> Snapshot(HWND window);
  // A window's children in child order.
  std::vector<HWND> Children(HWND window);
  // The focus window of the thread that owns a window.
  HWND FocusOfThreadOf(HWND window);
  bool IsChild(HWND parent, HWND window);
  // The top-level windows whose owner is the window, topmost first.
  std::vector<HWND> OwnedWindows(HWND owner);

 private:
  // Makes a top-level window the foreground and its thread's active window.
  void Activate(HWND window);
  // Hands the foreground on when a top-level window is hidden or goes: to its owner,
  // else to the topmost shown window.
  void PassForeground(HWND leaving);
  void DestroyChildren(HWND window);

  DeviceMessageQueue& queues;
  WindowClasses& classes;
  WindowTree tree;
};

}  // namespace corv::device
