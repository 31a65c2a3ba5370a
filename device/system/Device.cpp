/*
 * Builds the parts of a device in the order they depend on each other, publishes them through one
 * Platform structure, and keeps at most one Device bound to the process. ThisDevice binds on
 * demand, BindThisDevice replaces the binding and UnbindThisDevice drops it; all three work on
 * boundDevice under bindingMutex.
 */
#include "device/system/Device.h"

#include <errno.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

#include "device/system/clock/DeviceLocale.h"
#include "device/system/database/DevicePropertyDatabase.h"
#include "device/system/files/DeviceFiles.h"
#include "device/system/kernel/DeviceComRuntime.h"
#include "device/system/kernel/DeviceKernel.h"
#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/messaging/DeviceMessaging.h"
#include "device/system/messaging/MailSyncQueue.h"
#include "device/system/registry/SqliteRegistry.h"
#include "device/system/services/DeviceScheduler.h"
#include "device/system/services/DeviceServiceManager.h"
#include "device/system/shell/DeviceShell.h"
#include "device/system/window/WindowSystem.h"

namespace corv::device {
namespace {

std::mutex bindingMutex;
std::unique_ptr<Device> boundDevice;

// The device's time zone, when it has one, applies to the whole process. It is set
// while the process binds its device, before it starts threads of its own.
void ApplyTimeZone(const std::string& zone) {
  if (zone.empty()) return;
  const char* current = std::getenv("TZ");
  // When TZ already has this value the environment is left untouched.
  if (current != nullptr && zone == current) return;
  ::setenv("TZ", zone.c_str(), 1);
  ::tzset();
}

}  // namespace

Device::Device(std::filesystem::path rootPath, std::string processName)
    : root(std::move(rootPath)),
      config(root.ConfigFile()),
      clock(config),
      journal(root.JournalFile(), clock, std::move(processName)),
      host(root) {
  // Runs before the parts below are built, so they start with the device's time zone in force.
  ApplyTimeZone(config.Read().timeZone);
  registry = std::make_unique<SqliteRegistry>(root.RegistryFile());
  // The queues come before the kernel, which takes a reference to them; the services, scheduler,
  // files and shell in turn take the kernel.
  queues = std::make_unique<DeviceMessageQueue>();
  kernel = std::make_unique<DeviceKernel>(root, journal, *queues);
  services = std::make_unique<DeviceServiceManager>(host, *kernel);
  scheduler = std::make_unique<DeviceScheduler>(root, journal, host, *kernel);
  syncQueue = std::make_unique<MailSyncQueue>(root);
  messaging = std::make_unique<DeviceMessaging>(root, journal, *syncQueue, host, *queues);
  files = std::make_unique<DeviceFiles>(root, *kernel);
  propertyDatabase = std::make_unique<DevicePropertyDatabase>(root, *kernel, *queues);
  // The hook captures a plain pointer to the property database, so it must be cleared before that
  // object goes; the destructor does this.
  kernel->BeforeMutexRelease([databases = propertyDatabase.get()] { databases->EndDeleteRuns(); });
  shell = std::make_unique<DeviceShell>(root, journal, host, *kernel);
  locale = std::make_unique<DeviceLocale>(config, *kernel);
  com = std::make_unique<DeviceComRuntime>();
  windows = std::make_unique<WindowSystem>(*queues, &clock, nullptr, &journal);
  platform.registry = registry.get();
  platform.kernel = kernel.get();
  platform.clock = &clock;
  platform.services = services.get();
  platform.scheduler = scheduler.get();
  platform.queue = queues.get();
  platform.messaging = messaging.get();
  platform.files = files.get();
  platform.propertyDatabase = propertyDatabase.get();
  platform.shell = shell.get();
  platform.locale = locale.get();
  platform.com = com.get();
  // Binding waits until the contract pointers above are filled in. They are borrowed from the
  // members that own the objects and are valid only as long as this Device.
  windows->Bind(platform);
  windows->JoinDevice(root, journal.ProcessName());
}

// Members are destroyed in reverse order of declaration, so the kernel outlives the property
// database. Emptying the hook first keeps a mutex release during that time from reaching a
// destroyed object.
Device::~Device() {
  // The property database goes before the kernel that calls it.
  kernel->BeforeMutexRelease({});
}

std::string ThisProcessName() {
  // A variable that is set but empty counts as unset.
  if (const char* module = std::getenv("CORVANE_MODULE_PATH"); module != nullptr && *module != 0) {
    std::string path = module;
    // Both kinds of slash separate folders: "\Windows\app.exe" gives "app.exe", and a path without
    // a slash is returned whole.
    std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  return program_invocation_short_name;
}

Device& ThisDevice() {
  // The lock is held while the Device is built, so two threads cannot both create one. The mutex
  // is not recursive: code run by the constructor must not call ThisDevice.
  std::lock_guard lock(bindingMutex);
  if (!boundDevice) {
    boundDevice = std::make_unique<Device>(DeviceRoot::Locate(std::nullopt), ThisProcessName());
  }
  return *boundDevice;
}

Device& BindThisDevice(const std::filesystem::path& root, const std::string& processName) {
  std::lock_guard lock(bindingMutex);
  // The old device is closed before the new one is opened, so the two never overlap. If the
  // constructor throws, the process is left without a binding.
  boundDevice.reset();
  boundDevice = std::make_unique<Device>(root, processName);
  return *boundDevice;
}

void UnbindThisDevice() {
  std::lock_guard lock(bindingMutex);
  boundDevice.reset();
}

}  // namespace corv::device
