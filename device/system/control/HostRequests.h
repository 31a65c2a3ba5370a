// HostRequests: how a process of the device reaches the running device host. Inside
// the host the request goes straight to its handler; anywhere else it travels over
// the control socket. Requests and answers are the same JSON either way.
#pragma once

#include <atomic>
#include <string_view>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/control/ControlAnswer.h"
#include "device/system/control/ControlSocket.h"
#include "device/system/files/DeviceRoot.h"
#include "platform/Types.h"

namespace corv::device {

// What answers requests on a ControlServer: the device host (which also registers
// it in its own process), and each GUI process for its windows.
class HostRequestHandler {
 public:
  virtual ~HostRequestHandler() = default;
  virtual ControlMessage HandleRequest(const ControlMessage& request) = 0;
};

class CORV_SYSTEM_API HostRequests {
 public:
  explicit HostRequests(const DeviceRoot& root);

  // Called by the device host for its own process; null again when it stops.
  void SetLocalHandler(HostRequestHandler* handler) { localHandler = handler; }

  // The host's answer; a device that is not running answers {"ok": false} with
  // ERROR_SERVICE_NOT_ACTIVE.
  ControlMessage Send(const ControlMessage& request);
  // Tells the host that something it schedules changed (a topic of HostProtocol.h);
  // nothing happens when the device is not running.
  void Poke(std::string_view topic);

 private:
  const DeviceRoot& root;
  std::atomic<HostRequestHandler*> localHandler{nullptr};
};

}  // namespace corv::device
