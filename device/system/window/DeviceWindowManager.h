// DeviceWindowManager: the device's window manager: the window tree of the process,
// its classes, messages to window procedures, geometry, focus and activation.
// Thread-safe: the tree has one lock, never held while a procedure runs; a message
// for another thread's window is handed to that thread's loop and waited for. A
// window's behaviour runs only on the window's own thread.
//
// Every top-level window is either shown to the user or not; the foreground window
// is the one that takes the phone's keys: the window most recently shown, focused or
// brought forward, and, when it goes, its owner. The foreground window and
// GetForegroundWindow are the process's own; which process the device shows in
// front is the window registry's business, told of every change of the top-level
// windows through the observer.
//
// A handle of another process's window goes to RemoteWindows, when the window
// system has joined a device: FindWindowW, SendMessageW, IsWindow, GetClassNameW and
// SetForegroundWindow reach every process of the device.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "device/system/window/RemoteWindows.h"
#include "device/system/window/WindowClasses.h"
#include "device/system/window/WindowTree.h"
#include "platform/WindowManager.h"

namespace corv::device {

class DeviceMessageQueue;
class SentCalls;

class DeviceWindowManager final : public WindowManager {
 public:
  DeviceWindowManager(DeviceMessageQueue& queues, WindowClasses& classes, SentCalls& sent);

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
  // The top-level windows that still live on a running thread, topmost first, and
  // the process's foreground window among them (null when it has none).
  std::vector<TopLevelWindow> TopLevelWindows(HWND* foreground = nullptr);

  // Where handles of other processes go; null leaves them invalid.
  void SetRemoteWindows(RemoteWindows* remote) { remoteWindows = remote; }
  // Called, outside every lock, after a top-level window came, went, was shown,
  // hidden or renamed, or the foreground moved: cameForward when a window of the
  // process was brought forward (shown, or made the foreground window).
  using TopLevelObserver = std::function<void(bool cameForward)>;
  void SetTopLevelObserver(TopLevelObserver observer);

 private:
  // Makes a top-level window the foreground and its thread's active window;
  // explicitly when it is asked for (shown, SetForegroundWindow) rather than
  // following the focus.
  void Activate(HWND window, bool explicitly = true);
  void NotifyTopLevels(bool cameForward);
  // Hands the foreground on when a top-level window is hidden or goes: to its owner,
  // else to the topmost shown window.
  void PassForeground(HWND leaving);
  void PassForegroundLocked(HWND leaving);
  void DestroyChildren(HWND window);

  DeviceMessageQueue& queues;
  WindowClasses& classes;
  SentCalls& sent;
  std::atomic<RemoteWindows*> remoteWindows = nullptr;
  std::mutex observerMutex;
  std::shared_ptr<TopLevelObserver> observer;
  WindowTree tree;
};

}  // namespace corv::device
