/*
 * Makes a new connection for one request and one answer, and closes it on return. Failures on the
 * way become error texts; an answer with "ok" false is still returned as an answer, for the caller
 * to judge.
 */
#include "device/system/peers/WindowPeerClient.h"

#include <sys/socket.h>

#include "device/system/peers/WindowRegistry.h"
#include "device/system/window/SentCalls.h"

namespace corv::device {

Result<ControlMessage> AskWindowProcess(const DeviceRoot& root, pid_t process,
                                        const ControlMessage& request,
                                        std::chrono::milliseconds limit, SentCalls* sent) {
  auto address = SocketAddress::For(WindowSocketPath(root, process));
  if (!address) return Error{address.ErrorMessage()};
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return Error{"cannot create a socket"};
  if (::connect(socket.Get(), address->Get(), address->Length()) != 0) {
    return Error{"process " + std::to_string(process) + " shows no windows"};
  }
  if (!WriteControlLine(socket.Get(), request)) {
    return Error{"process " + std::to_string(process) + " closed the connection"};
  }
  // This wait has no limit of its own here; limit then covers only the reading of the line.
  if (sent != nullptr) sent->AwaitReadable(socket.Get());
  auto line = ReadControlLine(socket.Get(), limit);
  if (!line) {
    return Error{"process " + std::to_string(process) + " did not answer: " + line.ErrorMessage()};
  }
  // Parsing without exceptions marks bad JSON as discarded. Callers can rely on an object with a
  // boolean "ok".
  auto answer = ControlMessage::parse(*line, nullptr, false);
  if (answer.is_discarded() || !answer.is_object() || !answer.contains("ok") ||
      !answer["ok"].is_boolean()) {
    return Error{"process " + std::to_string(process) + " answered nonsense"};
  }
  return answer;
}

}  // namespace corv::device
