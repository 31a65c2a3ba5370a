// RemoteWindows: the windows of the device's other processes, as the window manager
// reaches them. A window handle names its process in its upper half, so the window
// manager hands every handle of another process here: to be found by class and
// title, sent or posted a message, asked whether it exists, brought forward. What
// the process's own top-level windows look like to the others is a TopLevelWindow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/WindowTypes.h"

namespace corv::device {

// A top-level window as the other processes of the device see it.
struct TopLevelWindow {
  HWND window = nullptr;
  DWORD thread = 0;
  std::u16string className;
  std::u16string title;
  bool shown = false;
  // False for windows that never take the phone's keys (the soft-key bars).
  bool activatable = true;
};

class RemoteWindows {
 public:
  virtual ~RemoteWindows() = default;

  // A window of another process found by class and title (a null one matches any):
  // the first in the device's z-order, with the order of its process (larger is
  // further forward); none when no other process has one.
  struct Found {
    HWND window = nullptr;
    std::uint64_t order = 0;
  };
  virtual std::optional<Found> Find(LPCWSTR className, LPCWSTR windowName) = 0;
  // Where this process's windows stand in the device's z-order, as Found::order.
  virtual std::uint64_t OwnOrder() = 0;

  // True when the handle names a window of another process of the device, which
  // runs.
  virtual bool IsWindow(HWND window) = 0;
  virtual std::optional<std::u16string> ClassName(HWND window) = 0;
  // The window's answer to a message sent to it, marshalled to its process; none
  // when the message could not be delivered, with the platform's error code.
  virtual std::optional<LRESULT> Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      DWORD& error) = 0;
  virtual bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD& error) = 0;
  // Makes the window (or, with the handle's low bit, its most recent owned window)
  // the device's foreground window.
  virtual bool SetForeground(HWND window) = 0;
};

// True when the handle carries a process id other than this process's: a window of
// another process, if any.
bool IsOtherProcessHandle(HWND window);

}  // namespace corv::device
