// The device's window registry, DIR/run/windows/: for each process that shows
// windows, PID.json (its top-level windows in z-order with class, title, thread and
// whether they are shown; its foreground window; the order in which it last came
// forward), PID.lock (held locked for the process's life, so that an entry whose
// process died is known as dead, however it ended) and PID.sock (its window socket,
// WindowPeerServer). The entry is replaced whole by a rename, so a reader never sees
// half of it. The device's foreground window is the foreground window of the
// running process that came forward last and still has one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "base/UniqueResource.h"
#include "device/system/Export.h"
#include "device/system/files/DeviceRoot.h"
#include "device/system/window/RemoteWindows.h"

namespace corv::device {

struct RegisteredProcess {
  pid_t process = 0;
  // What the journal names the process.
  std::string name;
  // When the process last came forward; larger is later.
  std::uint64_t order = 0;
  HWND foreground = nullptr;
  // Topmost first.
  std::vector<TopLevelWindow> windows;
};

std::filesystem::path WindowRegistryFolder(const DeviceRoot& root);
CORV_SYSTEM_API std::filesystem::path WindowSocketPath(const DeviceRoot& root, pid_t process);
// The process whose window the handle names.
CORV_SYSTEM_API pid_t ProcessOfWindow(HWND window);
// A new order for a process that comes forward now: later than every order taken
// before on the machine.
std::uint64_t NextForegroundOrder();

// The processes of the device that run and have registered windows, the one that
// came forward last first. Windows of threads that ended are left out, and so is a
// foreground window that is gone.
CORV_SYSTEM_API std::vector<RegisteredProcess> ReadWindowRegistry(const DeviceRoot& root);
// The entry of one process; none when it has none or does not run.
std::optional<RegisteredProcess> ReadRegisteredProcess(const DeviceRoot& root, pid_t process);

// WindowRegistration: this process's entry, from its first window on; the entry
// goes when the registration does.
class WindowRegistration {
 public:
  // Takes the process's lock; fails when the registry's folder cannot be made.
  static Result<std::unique_ptr<WindowRegistration>> Open(const DeviceRoot& root);
  ~WindowRegistration();
  WindowRegistration(const WindowRegistration&) = delete;
  WindowRegistration& operator=(const WindowRegistration&) = delete;

  // Writes the entry, unless it is what was written last.
  void Write(const RegisteredProcess& entry);

 private:
  WindowRegistration(DeviceRoot root, UniqueFd lock);

  DeviceRoot root;
  UniqueFd lock;
  std::string written;
};

}  // namespace corv::device
