// DeviceHost: the running device, one process. Boot clears run/, sets the shell-ready
// event, serves the control socket, starts the registered services and the
// scheduler; it runs until `corvdevice stop` or SIGTERM, then stops the services and
// ends cleanly. One host runs per device folder, guarded by DIR/host.lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/KernelHandle.h"
#include "base/Result.h"
#include "base/UniqueResource.h"
#include "device/system/Device.h"
#include "device/system/control/ControlServer.h"
#include "device/system/control/HostRequests.h"

namespace corv::host {

class HostScheduler;
class HostServiceManager;
class MailTransport;
class SmsTransport;

class DeviceHost final : public device::HostRequestHandler {
 public:
  explicit DeviceHost(device::DeviceRoot root);
  ~DeviceHost() override;

  // Boots, reports readiness on readyFd (if given) and runs until told to stop.
  Result<void> Run(std::optional<int> readyFd);

  device::ControlMessage HandleRequest(const device::ControlMessage& request) override;

  using RequestHandler = std::function<device::ControlMessage(const device::ControlMessage&)>;
  // The parts of the running device answer the requests named by "op".
  void AddRequestHandler(std::string_view op, RequestHandler handler);
  // A part that waits for changes of a topic (one of HostProtocol.h) is woken when a
  // process of the device pokes it.
  void AddPokeListener(std::string_view topic, std::function<void()> listener);

  // True when a host runs for this device folder.
  static bool IsRunning(const device::DeviceRoot& root);

 private:
  Result<void> Boot();
  // Every service loaded at boot has finished starting: the work that must find them
  // listening begins here, at boot and after each restart.
  void ServicesStarted();
  // The SMS that arrived while the device was stopped go to the rule clients, once
  // the services they start send/receives for are up.
  void HandOverKeptSms();
  void AddOwnRequestHandlers();
  void Restart();
  void Shutdown();

  device::DeviceRoot root;
  UniqueFd hostLock;
  device::Device* device = nullptr;
  KernelHandle shellReady;
  std::unique_ptr<HostServiceManager> services;
  std::unique_ptr<HostScheduler> scheduler;
  std::unique_ptr<SmsTransport> sms;
  std::unique_ptr<MailTransport> mail;
  std::unique_ptr<device::ControlServer> control;
  std::map<std::string, RequestHandler> handlers;
  std::multimap<std::string, std::function<void()>> pokeListeners;
};

}  // namespace corv::host
