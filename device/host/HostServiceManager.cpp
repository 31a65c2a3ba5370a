/*
 * Loads registered services into the host process as shared libraries and keeps an entry for each
 * in a vector held in start order. Boot reads the registrations and hands them to the private
 * Activate; a request by name enters through the public Activate, which reads one registration and
 * joins the same path. Entries leave the vector through StopAll or Deregister, which both end in
 * Stop. Methods that touch the vector work under the recursive lock, but Boot waits for the
 * services' threads without it, so that requests from those threads are not held up.
 */
#include "device/host/HostServiceManager.h"

#include <algorithm>
#include <iostream>
#include <thread>

#include "device/system/control/HostProtocol.h"
#include "device/system/kernel/DeviceKernel.h"
#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/registry/SqliteRegistry.h"
#include "settings/SettingsRegistry.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::host {
namespace {

using device::ControlMessage;
using device::FailureAnswer;

constexpr const char16_t* kServicesKey = u"Services";

// A library named without a folder is one of the device's own, in \Windows.
std::u16string DevicePathOfLibrary(const std::u16string& dll) {
  // "mail.dll" becomes "\Windows\mail.dll", while "\Apps\mail.dll" has a backslash and stays as it
  // is.
  return dll.find(u'\\') == std::u16string::npos ? u"\\Windows\\" + dll : dll;
}

}  // namespace

HostServiceManager::HostServiceManager(device::Device& device) : device(device) {}

// Stop calls into the libraries and writes to the journal, so the device must outlive the manager.
// After an earlier StopAll the vector is empty and this does nothing.
HostServiceManager::~HostServiceManager() { StopAll(); }

std::optional<HostServiceManager::Registration> HostServiceManager::ReadRegistration(
    Registry& registry, const std::u16string& name) {
  SettingsRegistry key(registry);
  std::u16string path = std::u16string(kServicesKey) + u"\\" + name;
  if (key.OpenKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ) != ERROR_SUCCESS) return std::nullopt;
  Registration registration;
  char16_t text[260] = {};
  DWORD count = 260;
  // An empty Dll counts as no registration: Boot skips the key, and Activate answers that no such
  // service is registered.
  if (key.ReadText(u"Dll", text, &count) != ERROR_SUCCESS || text[0] == 0) return std::nullopt;
  registration.dll = text;
  // The count goes in by pointer and may come back changed, so it is set to the full buffer size
  // again before the next read.
  count = 260;
  key.ReadText(u"Prefix", text, &count);
  registration.prefix = text;
  key.ReadDword(u"Index", &registration.index);
  key.ReadDword(u"Order", &registration.order);
  return registration;
}

void HostServiceManager::Boot() {
  // Taken before the first Init runs, so that threads which get a queue later can be told apart as
  // the services' own.
  std::vector<DWORD> before = device.Queues().ThreadsWithQueues();
  Registry& registry = device.Registry();
  SettingsRegistry services(registry);
  if (services.OpenKey(HKEY_LOCAL_MACHINE, kServicesKey, KEY_READ) != ERROR_SUCCESS) return;
  std::vector<std::pair<std::u16string, Registration>> found;
  for (DWORD index = 0;; ++index) {
    char16_t name[260] = {};
    DWORD length = 260;
    if (registry.RegEnumKeyExW(services.Key(), index, name, &length, nullptr, nullptr, nullptr,
                               nullptr) != ERROR_SUCCESS) {
      break;
    }
    if (auto registration = ReadRegistration(registry, name)) {
      found.emplace_back(name, std::move(*registration));
    }
  }
  // The sort is stable: services with the same Order start in the order the registry lists them.
  // Orders 20, 10, 10 start as second, third, first.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
  // The answer is not looked at, so a service that fails to start does not keep the later ones
  // from starting.
  for (const auto& [name, registration] : found) Activate(name, registration);
  WaitUntilSettled(before);
}

void HostServiceManager::WaitUntilSettled(const std::vector<DWORD>& before) {
  // One deadline covers all the services together and begins after the last Init has returned;
  // time spent inside an Init does not count against it. The steady clock keeps it independent of
  // changes to the wall clock.
  auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  // The thread that booted them may have got a queue from an Init; it is not theirs.
  DWORD self = device.Kernel().GetCurrentThreadId();
  while (true) {
    std::vector<DWORD> busy;
    // The list is read anew on each pass, so a thread that gets its queue during the wait is
    // waited for too. A thread without a queue is not seen here.
    for (DWORD thread : device.Queues().ThreadsWithQueues()) {
      if (thread != self && std::find(before.begin(), before.end(), thread) == before.end() &&
          !device.Queues().IsSettled(thread)) {
        busy.push_back(thread);
      }
    }
    if (busy.empty()) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      std::cerr << "service manager: " << busy.size()
                << " thread(s) of the services were still busy after " << kStartLimit.count()
                << " ms; the device goes on\n";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void HostServiceManager::StopAll() {
  std::lock_guard lock(mutex);
  while (!running.empty()) {
    // The entry leaves the vector before its Deinit runs. The lock is recursive, so a Deinit may
    // call the manager on this thread; it then finds the service gone and the vector in a
    // consistent state.
    Running service = std::move(running.back());
    running.pop_back();
    Stop(service);
  }
}

// Reads the vector without locking, so the caller must hold the lock. Names match without regard
// to case.
std::optional<ControlMessage> HostServiceManager::RefuseRunning(const std::u16string& serviceName) {
  for (const auto& service : running) {
    if (EqualsIgnoreCase(service.serviceName, serviceName)) {
      return FailureAnswer("service " + ToUtf8(serviceName) + " is running already",
                           ERROR_SERVICE_ALREADY_RUNNING);
    }
  }
  return std::nullopt;
}

ControlMessage HostServiceManager::Activate(const std::u16string& serviceName) {
  std::lock_guard lock(mutex);
  if (auto refused = RefuseRunning(serviceName)) return *refused;
  auto registration = ReadRegistration(device.Registry(), serviceName);
  if (!registration) {
    return FailureAnswer("no service " + ToUtf8(serviceName) + " is registered",
                         ERROR_SERVICE_DOES_NOT_EXIST);
  }
  return Activate(serviceName, *registration);
}

ControlMessage HostServiceManager::Activate(const std::u16string& serviceName,
                                            const Registration& registration) {
  std::lock_guard lock(mutex);
  // Checked here as well because Boot comes straight to this overload.
  if (auto refused = RefuseRunning(serviceName)) return *refused;
  // Prefix "ABC" with Index 1 gives "ABC1:". Two services with different names can still collide
  // on this one, hence the second check.
  std::u16string deviceName =
      registration.prefix + ToUtf16(std::to_string(registration.index)) + u":";
  for (const auto& service : running) {
    if (EqualsIgnoreCase(service.deviceName, deviceName)) {
      return FailureAnswer(ToUtf8(deviceName) + " is taken", ERROR_SERVICE_ALREADY_RUNNING);
    }
  }
  std::u16string dllPath = DevicePathOfLibrary(registration.dll);
  auto hostPath = device.Root().ToHostPath(dllPath);
  if (!hostPath) return FailureAnswer(hostPath.ErrorMessage(), ERROR_ACCESS_DENIED);
  auto library = device::LoadSharedLibrary(*hostPath);
  if (!library) return FailureAnswer(library.ErrorMessage(), ERROR_MOD_NOT_FOUND);
  std::string prefix = ToUtf8(registration.prefix);
  // The entry points as the service declares them: Init gives a context, Deinit a BOOL.
  using InitEntry = DWORD (*)(DWORD);
  auto init = reinterpret_cast<InitEntry>(::dlsym(library->Get(), (prefix + "_Init").c_str()));
  auto deinit =
      reinterpret_cast<DeinitEntry>(::dlsym(library->Get(), (prefix + "_Deinit").c_str()));
  if (init == nullptr) {
    return FailureAnswer(ToUtf8(dllPath) + " has no " + prefix + "_Init", ERROR_PROC_NOT_FOUND);
  }
  // Init runs with the lock held and before the service is in the vector. A service that it
  // activates in turn gets the lower id and the earlier place, and so is stopped later by StopAll.
  std::uint32_t context = init(0);
  // A zero context means that Init failed: no entry is made and Deinit is not called.
  if (context == 0) {
    return FailureAnswer(prefix + "_Init of " + ToUtf8(dllPath) + " failed", ERROR_DLL_INIT_FAILED);
  }
  std::uint64_t id = nextId++;
  running.push_back(
      Running{serviceName, deviceName, dllPath, std::move(*library), deinit, context, id});
  device.GetJournal().Write("ServiceStart",
                            {{"service", ToUtf8(serviceName)}, {"device", ToUtf8(deviceName)}});
  return device::host_protocol::ToJson(device::host_protocol::ServiceAnswer{id, {}});
}

ControlMessage HostServiceManager::ServiceHandle(const std::u16string& deviceName) {
  std::lock_guard lock(mutex);
  for (const auto& service : running) {
    if (EqualsIgnoreCase(service.deviceName, deviceName)) {
      return device::host_protocol::ToJson(
          device::host_protocol::ServiceAnswer{service.id, service.dllPath});
    }
  }
  return FailureAnswer("no service " + ToUtf8(deviceName) + " runs", ERROR_SERVICE_NOT_ACTIVE);
}

ControlMessage HostServiceManager::Deregister(std::uint64_t id) {
  std::lock_guard lock(mutex);
  auto found = std::find_if(running.begin(), running.end(),
                            [&](const Running& service) { return service.id == id; });
  if (found == running.end()) return FailureAnswer("no such service", ERROR_INVALID_HANDLE);
  // Moved out before the erase, which would destroy the entry while Stop still needs its library
  // and context.
  Running service = std::move(*found);
  running.erase(found);
  Stop(service);
  return device::Success();
}

void HostServiceManager::Stop(Running& service) {
  // Deinit is code of the library, so it must return before the library is let go. A library
  // without a Deinit entry is just released.
  if (service.deinit != nullptr) service.deinit(service.context);
  service.library.Reset();
  device.GetJournal().Write("ServiceStop", {{"device", ToUtf8(service.deviceName)}});
}

ControlMessage HostServiceManager::Describe() {
  std::lock_guard lock(mutex);
  ControlMessage services = ControlMessage::array();
  for (const auto& service : running) {
    services.push_back(device::host_protocol::ToJson(device::host_protocol::RunningService{
        service.serviceName, service.deviceName, service.dllPath}));
  }
  return services;
}

}  // namespace corv::host
