// WindowSystem: the device's window system for one process: the window manager, the
// dialog manager, the GDI objects, the modules' resources and the shell, joined to
// the process's thread message queues (posted window messages reach their window's
// procedure through it). It also is the way in for the phone's keys and for the
// text dump of a window. Made once per device binding; windows still open when it
// goes are released with it, without further messages.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "device/system/Export.h"
#include "device/system/window/PhoneKey.h"
#include "device/system/window/TextMeasure.h"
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

class CORV_SYSTEM_API WindowSystem {
 public:
  // Text is measured by measure, or by the device's simple cell metric when null. The
  // clock gives a new date-time picker its first value; the journal records the
  // answers of message boxes. Both may be null.
  WindowSystem(DeviceMessageQueue& queues, Clock* clock,
               std::unique_ptr<TextMeasure> measure = nullptr, Journal* journal = nullptr);
  ~WindowSystem();
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  // Puts the window system's contracts into a platform.
  void Bind(Platform& platform);

  DeviceWindowManager& Windows() { return *windows; }
  DeviceDialogManager& Dialogs() { return *dialogs; }
  DeviceGdi& Gdi() { return *gdi; }
  DeviceResources& Resources() { return *resources; }
  DevicePhoneShell& PhoneShell() { return *shell; }

  // A phone key for the foreground window, from any thread. It is routed on the
  // window's thread after everything posted there before: to an open pop-up menu,
  // to the soft-key bar, or to the focused control. Returns once it is routed;
  // false when no window takes keys or its thread does not take the key in time.
  bool SendKey(const KeyPress& key);
  // The text dump of a top-level window, read on its thread (see WindowDump.h);
  // none when the window is gone.
  std::optional<std::string> Dump(HWND topLevel);

 private:
  void RouteKey(const KeyPress& key);

  // The windows go first when the window system goes, while the objects and
  // services their behaviours release into are still there.
  DeviceMessageQueue& queues;
  std::unique_ptr<TextMeasure> measure;
  std::unique_ptr<DeviceGdi> gdi;
  std::unique_ptr<DeviceResources> resources;
  std::unique_ptr<WindowClasses> classes;
  std::unique_ptr<DeviceWindowManager> windows;
  std::unique_ptr<DeviceDialogManager> dialogs;
  std::unique_ptr<DevicePhoneShell> shell;
  WindowServices services;
};

}  // namespace corv::device
