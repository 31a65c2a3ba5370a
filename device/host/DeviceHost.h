// DeviceHost: the running device, one process. Boot clears run/, sets the shell-ready
// event, serves the control socket, starts the registered services and the
// scheduler; it runs until `corvdevice stop` or SIGTERM, then stops the services and
// ends cleanly. One host runs per device folder, guarded by DIR/host.lock.
#pragma once

#include <memory>
#include <optional>

#include "base/Result.h"
#include "base/UniqueResource.h"
#include "device/system/Device.h"
#include "device/system/HostRequests.h"

namespace corv::host {

class ControlServer;
class HostScheduler;
class HostServiceManager;

class DeviceHost final : public device::HostRequestHandler {
 public:
  explicit DeviceHost(device::DeviceRoot root);
  ~DeviceHost() override;

  // Boots, reports readiness on readyFd (if given) and runs until told to stop.
  Result<void> Run(std::optional<int> readyFd);

  device::ControlMessage HandleRequest(const device::ControlMessage& request) override;

  // True when a host runs for this device folder.
  static bool IsRunning(const device::DeviceRoot& root);

 private:
  Result<void> Boot();
  void Shutdown();

  device::DeviceRoot root;
  UniqueFd hostLock;
  device::Device* device = nullptr;
  HANDLE shellReady = nullptr;
  std::unique_ptr<HostServiceManager> services;
  std::unique_ptr<HostScheduler> scheduler;
  std::unique_ptr<ControlServer> control;
};

}  // namespace corv::host
