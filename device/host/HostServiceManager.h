// HostServiceManager: the running device's service manager. It loads the services
// registered under HKEY_LOCAL_MACHINE "Services" (each a library with a Dll path, a
// three-letter Prefix and an Index), calls their Prefix_Init and names each
// "PrefixIndex:"; it stops them with Prefix_Deinit and unloads them. Calls come from
// the control socket's threads and from the host itself; one lock keeps them apart,
// and it may be taken again by a service that calls the manager from Prefix_Init.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/system/Device.h"
#include "device/system/control/ControlSocket.h"
#include "device/system/process/SharedLibrary.h"

namespace corv::host {

class HostServiceManager {
 public:
  static constexpr std::chrono::milliseconds kStartLimit{5000};

  explicit HostServiceManager(device::Device& device);
  ~HostServiceManager();

  // Loads every registered service, in ascending "Order", and returns once each has
  // finished starting: its Init has returned and the threads it started wait in their
  // message loops (the service's worker has subscribed to the stores) or have ended.
  // A service whose threads stay busy is waited for up to kStartLimit.
  void Boot();
  // Stops every running service, the last started first.
  void StopAll();

  device::ControlMessage Activate(const std::u16string& serviceName);
  device::ControlMessage ServiceHandle(const std::u16string& deviceName);
  device::ControlMessage Deregister(std::uint64_t id);
  // The running services, for `corvdevice status`.
  device::ControlMessage Describe();

 private:
  using DeinitEntry = BOOL (*)(DWORD);
  struct Running {
    std::u16string serviceName;
    std::u16string deviceName;
    std::u16string dllPath;
    device::SharedLibrary library;
    DeinitEntry deinit = nullptr;
    std::uint32_t context = 0;
    std::uint64_t id = 0;
  };

  // What Services\NAME registers.
  struct Registration {
    std::u16string dll;
    std::u16string prefix;
    DWORD index = 0;
    DWORD order = 0;
  };

  // Reads Services\name; none when the service is not registered or has no library.
  static std::optional<Registration> ReadRegistration(Registry& registry,
                                                      const std::u16string& name);
  // The failure to answer when the service runs already.
  std::optional<device::ControlMessage> RefuseRunning(const std::u16string& serviceName);
  device::ControlMessage Activate(const std::u16string& serviceName,
                                  const Registration& registration);
  void Stop(Running& service);
  // Waits until every thread with a queue that was not among those before has settled.
  void WaitUntilSettled(const std::vector<DWORD>& before);

  device::Device& device;
  std::recursive_mutex mutex;
  std::vector<Running> running;
  std::uint64_t nextId = 0x5E000001;
};

}  // namespace corv::host
