// WindowSystem: the device's window system for one process: the window manager, the
// dialog manager, the GDI objects, the modules' resources and the shell, joined to
// the process's thread message queues (posted window messages reach their window's
// procedure through it). It also is the way in for the phone's keys, for the text
// dump of a window and for pictures of the screen, which it draws with cairo and
// pango. Joined to a device, its top-level windows are registered for the device's
// other processes, which reach them through the process's window socket, and it
// reaches theirs; with CORVANE_DISPLAY=window and a display it shows the screen in a
// window of the host's desktop. Made once per device binding; windows still open
// when it goes are released with it, without further messages.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "device/system/Export.h"
#include "device/system/screen/ScreenImage.h"
#include "device/system/screen/TextMeasure.h"
#include "device/system/window/PhoneKey.h"
#include "device/system/window/WindowServices.h"
#include "platform/Platform.h"
#include "platform/WindowTypes.h"

namespace corv::device {

class DeviceMessageQueue;
class DeviceWindowManager;
class DeviceDialogManager;
class DeviceGdi;
class DeviceResources;
class DevicePhoneShell;
class WindowClasses;
class SentCalls;
class TextEngine;
class CrossProcessWindows;
class ScreenDisplay;
class DeviceRoot;

class CORV_SYSTEM_API WindowSystem {
 public:
  // Text is measured by measure, or by pango in the screen's fonts when null. The
  // clock gives a new date-time picker its first value; the journal records the
  // answers of message boxes. Both may be null.
  WindowSystem(DeviceMessageQueue& queues, Clock* clock,
               std::unique_ptr<TextMeasure> measure = nullptr, Journal* journal = nullptr);
  ~WindowSystem();
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  // Puts the window system's contracts into a platform.
  void Bind(Platform& platform);
  // Joins the device, once: the process's top-level windows are registered there
  // from the first one on, and the other processes' windows are reached.
  // processName is what the registry names the process.
  void JoinDevice(const DeviceRoot& root, const std::string& processName);

  DeviceWindowManager& Windows() { return *windows; }
  DeviceGdi& Gdi() { return *gdi; }
  DeviceMessageQueue& Queues() { return queues; }
  SentCalls& Sent() { return *sent; }
  TextEngine& Text() { return *text; }

  // A phone key for the foreground window, from any thread. It is routed on the
  // window's thread after everything posted there before: to an open pop-up menu,
  // to the soft-key bar, or to the focused control. Returns once it is routed;
  // false when no window takes keys or its thread does not take the key in time.
  bool SendKey(const KeyPress& key);
  // SendKey, then waits until the thread that took the key (and the one whose
  // window is in front afterwards) has handled everything the key led to.
  bool PressKey(const KeyPress& key);
  // The text dump of a top-level window, read on its thread (see WindowDump.h);
  // none when the window is gone.
  std::optional<std::string> Dump(HWND topLevel);
  // The screen as it shows the top-level window in front of every other, read on
  // the window's thread; none when the window is gone.
  std::optional<ScreenImage> Draw(HWND topLevel);
  // The screen as the process shows it: its shown windows, its foreground window in
  // front.
  ScreenImage DrawScreen();

 private:
  void RouteKey(const KeyPress& key);
  // Waits until the thread's queue holds nothing but timers.
  void Settle(DWORD threadId);
  void TopLevelsChanged(bool cameForward);

  // The windows go first when the window system goes, while the objects and
  // services their behaviours release into are still there.
  DeviceMessageQueue& queues;
  std::shared_ptr<TextEngine> text;
  std::unique_ptr<TextMeasure> measure;
  std::unique_ptr<SentCalls> sent;
  std::unique_ptr<DeviceGdi> gdi;
  std::unique_ptr<DeviceResources> resources;
  std::unique_ptr<WindowClasses> classes;
  std::unique_ptr<DeviceWindowManager> windows;
  std::unique_ptr<DeviceDialogManager> dialogs;
  std::unique_ptr<DevicePhoneShell> shell;
  WindowServices services;
  std::unique_ptr<CrossProcessWindows> peers;
  std::mutex displayMutex;
  bool displayTried = false;
  std::unique_ptr<ScreenDisplay> display;
};

}  // namespace corv::device
