#include "device/system/control/HostRequests.h"

#include "device/system/control/HostProtocol.h"
#include "platform/ErrorCodes.h"

namespace corv::device {

HostRequests::HostRequests(const DeviceRoot& root) : root(root) {}

ControlMessage HostRequests::Send(const ControlMessage& request) {
  if (HostRequestHandler* handler = localHandler.load()) return handler->HandleRequest(request);
  auto answer = SendControlRequest(root, request);
  if (!answer) return FailureAnswer(answer.ErrorMessage(), ERROR_SERVICE_NOT_ACTIVE);
  return *answer;
}

void HostRequests::Poke(std::string_view topic) {
  ControlMessage request = host_protocol::ToJson(host_protocol::PokeRequest{topic});
  if (HostRequestHandler* handler = localHandler.load()) {
    handler->HandleRequest(request);
    return;
  }
  (void)SendControlRequest(root, request, std::chrono::seconds(5));
}

}  // namespace corv::device
