// ProxyWindowManager: a WindowManager that forwards every call to an inner one. A test that fails
// one call derives from it and overrides that call alone.
#pragma once

#include "platform/WindowManager.h"

namespace corv::test {

// Sits between window code and the window manager that holds the windows, so a test can disturb
// one operation and leave the others working. Window handles pass through unchanged and mean the
// same on both sides. An override takes effect for calls made through the proxy; calls the inner
// manager makes on itself do not come back here. A faked result therefore changes what the caller
// sees, not the state of the inner windows.
class ProxyWindowManager : public WindowManager {
 public:
  // The reference is not owned, so the inner manager must be destroyed after the proxy.
  explicit ProxyWindowManager(WindowManager& inner) : inner(inner) {}

  ATOM RegisterClassW(const WNDCLASSW* windowClass) override {
    return inner.RegisterClassW(windowClass);
  }
  // An override that fails creation should return null before delegating. If it delegates first
  // and then returns null, the inner window exists but the caller has no handle to destroy it
  // with.
  HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                       int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                       LPVOID parameter) override {
    return inner.CreateWindowExW(exStyle, className, windowName, style, x, y, width, height, parent,
                                 menu, instance, parameter);
  }
  BOOL DestroyWindow(HWND window) override { return inner.DestroyWindow(window); }
  BOOL IsWindow(HWND window) override { return inner.IsWindow(window); }
  // The result is whatever the message's receiver answers, so its meaning depends on the message
  // and no single value marks a failure for all of them.
  LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    return inner.SendMessageW(window, message, wParam, lParam);
  }
  LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    return inner.DefWindowProcW(window, message, wParam, lParam);
  }
  HWND GetWindow(HWND window, UINT relation) override { return inner.GetWindow(window, relation); }
  HWND GetParent(HWND window) override { return inner.GetParent(window); }
  int GetClassNameW(HWND window, LPWSTR className, int maxCount) override {
    return inner.GetClassNameW(window, className, maxCount);
  }
  int GetWindowTextW(HWND window, LPWSTR text, int maxCount) override {
    return inner.GetWindowTextW(window, text, maxCount);
  }
  // Forwarded separately from GetWindowTextW. A test that fakes a title has to override both, or
  // callers that size a buffer from this length will get one that does not fit the faked text.
  int GetWindowTextLengthW(HWND window) override { return inner.GetWindowTextLengthW(window); }
  BOOL SetWindowTextW(HWND window, LPCWSTR text) override {
    return inner.SetWindowTextW(window, text);
  }
  int GetDlgCtrlID(HWND window) override { return inner.GetDlgCtrlID(window); }
  BOOL GetWindowRect(HWND window, RECT* rect) override { return inner.GetWindowRect(window, rect); }
  BOOL GetClientRect(HWND window, RECT* rect) override { return inner.GetClientRect(window, rect); }
  BOOL ScreenToClient(HWND window, POINT* point) override {
    return inner.ScreenToClient(window, point);
  }
  BOOL ClientToScreen(HWND window, POINT* point) override {
    return inner.ClientToScreen(window, point);
  }
  BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                    UINT flags) override {
    return inner.SetWindowPos(window, insertAfter, x, y, width, height, flags);
  }
  BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) override {
    return inner.MoveWindow(window, x, y, width, height, repaint);
  }
  int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scrollRect, const RECT* clipRect,
                     HRGN update, RECT* updateRect, UINT flags) override {
    return inner.ScrollWindowEx(window, dx, dy, scrollRect, clipRect, update, updateRect, flags);
  }
  LONG GetWindowLongW(HWND window, int index) override {
    return inner.GetWindowLongW(window, index);
  }
  // Returns the previous value, so 0 can mean either a failure or an old value of 0. A test that
  // fakes a failure here needs the last error to tell the two apart, and that is kept by the
  // Kernel interface.
  LONG SetWindowLongW(HWND window, int index, LONG value) override {
    return inner.SetWindowLongW(window, index, value);
  }
  LONG_PTR GetWindowLongPtrW(HWND window, int index) override {
    return inner.GetWindowLongPtrW(window, index);
  }
  // Independent of SetWindowLongW: overriding one of them does not catch calls to the other.
  // LONG_PTR is wide enough for a pointer, which LONG is not on 64-bit builds.
  LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) override {
    return inner.SetWindowLongPtrW(window, index, value);
  }
  BOOL ShowWindow(HWND window, int command) override { return inner.ShowWindow(window, command); }
  BOOL IsWindowVisible(HWND window) override { return inner.IsWindowVisible(window); }
  BOOL EnableWindow(HWND window, BOOL enable) override {
    return inner.EnableWindow(window, enable);
  }
  BOOL IsWindowEnabled(HWND window) override { return inner.IsWindowEnabled(window); }
  HWND GetFocus() override { return inner.GetFocus(); }
  HWND SetFocus(HWND window) override { return inner.SetFocus(window); }
  HWND GetActiveWindow() override { return inner.GetActiveWindow(); }
  HWND GetForegroundWindow() override { return inner.GetForegroundWindow(); }
  BOOL SetForegroundWindow(HWND window) override { return inner.SetForegroundWindow(window); }
  BOOL BringWindowToTop(HWND window) override { return inner.BringWindowToTop(window); }
  HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) override {
    return inner.FindWindowW(className, windowName);
  }
  int GetSystemMetrics(int index) override { return inner.GetSystemMetrics(index); }
  BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni) override {
    return inner.SystemParametersInfoW(action, uiParam, pvParam, winIni);
  }

 protected:
  // Open to derived classes, so an override can count calls or inspect arguments and still hand
  // the call on.
  WindowManager& inner;
};

}  // namespace corv::test
