// Device: one process's binding to an emulated device — the device system library's
// implementation of every platform contract, over one device folder. Deliverables
// take theirs from ThisDevice(); the device host binds its own at start; tests bind
// temporary devices.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "device/system/Export.h"
#include "device/system/clock/DeviceClock.h"
#include "device/system/clock/DeviceConfig.h"
#include "device/system/control/HostRequests.h"
#include "device/system/files/DeviceRoot.h"
#include "device/system/files/Journal.h"
#include "platform/Platform.h"

namespace corv::device {

class SqliteRegistry;
class DeviceKernel;
class DeviceMessageQueue;
class DeviceServiceManager;
class DeviceScheduler;
class DeviceMessaging;
class MailSyncQueue;
class DeviceFiles;
class DevicePropertyDatabase;
class DeviceShell;
class DeviceLocale;
class DeviceComRuntime;
class WindowSystem;

class CORV_SYSTEM_API Device {
 public:
  // processName is what the journal names this process.
  Device(std::filesystem::path root, std::string processName);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const DeviceRoot& Root() const { return root; }
  DeviceConfig& Config() { return config; }
  DeviceClock& Clock() { return clock; }
  Journal& GetJournal() { return journal; }
  HostRequests& Host() { return host; }
  SqliteRegistry& Registry() { return *registry; }
  DeviceKernel& Kernel() { return *kernel; }
  DeviceMessageQueue& Queues() { return *queues; }
  DeviceScheduler& Scheduler() { return *scheduler; }
  MailSyncQueue& SyncQueue() { return *syncQueue; }
  DeviceFiles& Files() { return *files; }
  DevicePropertyDatabase& PropertyDatabases() { return *propertyDatabase; }
  DeviceMessaging& Messaging() { return *messaging; }
  WindowSystem& Windows() { return *windows; }

  // Every contract, for the components of the system.
  const Platform& GetPlatform() const { return platform; }

 private:
  DeviceRoot root;
  DeviceConfig config;
  DeviceClock clock;
  Journal journal;
  HostRequests host;
  std::unique_ptr<SqliteRegistry> registry;
  std::unique_ptr<DeviceMessageQueue> queues;
  std::unique_ptr<DeviceKernel> kernel;
  std::unique_ptr<DeviceServiceManager> services;
  std::unique_ptr<DeviceScheduler> scheduler;
  std::unique_ptr<MailSyncQueue> syncQueue;
  std::unique_ptr<DeviceMessaging> messaging;
  std::unique_ptr<DeviceFiles> files;
  std::unique_ptr<DevicePropertyDatabase> propertyDatabase;
  std::unique_ptr<DeviceShell> shell;
  std::unique_ptr<DeviceLocale> locale;
  std::unique_ptr<DeviceComRuntime> com;
  // Last, so that it goes first: windows post to the queues and use the clock.
  std::unique_ptr<WindowSystem> windows;
  Platform platform;
};

// The process's device: bound on first use to $CORVANE_DEVICE (else the default
// device folder), named after the program's device path.
CORV_SYSTEM_API Device& ThisDevice();
// Binds the process to another device; for the device host and for tests. Objects
// taken from the previous binding must not be used afterwards.
CORV_SYSTEM_API Device& BindThisDevice(const std::filesystem::path& root,
                                       const std::string& processName);
// Closes the process's device, everything of it this process holds open (its
// databases among them); the next ThisDevice() binds afresh. For the device host,
// whose stop is seen by others only once nothing of the device is open any more.
CORV_SYSTEM_API void UnbindThisDevice();
// The name the journal gives this process: the file name of the program's device
// path, else the host program's name.
CORV_SYSTEM_API std::string ThisProcessName();

}  // namespace corv::device
