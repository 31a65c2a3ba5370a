/*
 * Hands a request to the device host and returns its answer as JSON, directly when a handler is
 * registered and over the control socket otherwise. One atomic load both tests and picks the
 * handler, so the pointer cannot turn null between the check and the call.
 */
#include "device/system/control/HostRequests.h"

#include "platform/ErrorCodes.h"

namespace corv::device {

ControlMessage FailureAnswer(const std::string& error, long code) {
  return ControlMessage{{"ok", false}, {"error", error}, {"code", code}};
}

// An answer without a code reads as ERROR_GEN_FAILURE.
DWORD FailureCode(const ControlMessage& answer) {
  return static_cast<DWORD>(answer.value("code", static_cast<long>(ERROR_GEN_FAILURE)));
}

HostRequests::HostRequests(const DeviceRoot& root) : root(root) {}

ControlMessage HostRequests::Send(const ControlMessage& request) {
  if (HostRequestHandler* handler = localHandler.load()) return handler->HandleRequest(request);
  auto answer = SendControlRequest(root, request);
  // A failed exchange is put into the form of a refusal, so callers need to look at "ok" alone.
  if (!answer) return FailureAnswer(answer.ErrorMessage(), ERROR_SERVICE_NOT_ACTIVE);
  return *answer;
}

void HostRequests::Poke(const char* topic) {
  ControlMessage request{{"op", "poke"}, {"topic", topic}};
  if (HostRequestHandler* handler = localHandler.load()) {
    handler->HandleRequest(request);
    return;
  }
  (void)SendControlRequest(root, request, std::chrono::seconds(5));
}

}  // namespace corv::device
