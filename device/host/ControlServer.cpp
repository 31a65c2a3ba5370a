/*
 * Accepts local stream connections on one thread and answers each on its own thread, so a slow
 * request does not hold up the next. Stop wakes the accept loop through a pipe, joins it, then
 * joins the answering threads. The mutex guards the connection list, which both the loop and Stop
 * change.
 */
#include "device/host/ControlServer.h"

#include "platform/ErrorCodes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corv::host {

using device::ControlMessage;

ControlServer::ControlServer(const device::DeviceRoot& root, device::HostRequestHandler& handler)
    : root(root), handler(handler) {}

ControlServer::~ControlServer() { Stop(); }

Result<void> ControlServer::Start() {
  auto path = device::ControlSocketPath(root);
  auto address = device::SocketAddress::For(path);
  if (!address) return Error{address.ErrorMessage()};
  listening.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listening) return Error{"cannot create the control socket"};
  ::unlink(path.c_str());
  // A socket file left at this path would make bind fail with EADDRINUSE, so it is unlinked first.
  if (::bind(listening.Get(), address->Get(), address->Length()) != 0 ||
      ::listen(listening.Get(), 64) != 0) {
    return Error{"cannot listen on " + path.string()};
  }
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return Error{"cannot create a pipe"};
  wakeRead.Reset(pipeEnds[0]);
  wakeWrite.Reset(pipeEnds[1]);
  acceptor = std::thread([this] { Accept(); });
  return {};
}

void ControlServer::Stop() {
  if (stopping.exchange(true)) return;
  if (wakeWrite) {
    char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite.Get(), &byte, 1);
  }
  // Join before locking: Accept takes the same mutex, and once it has ended no connection can be
  // added.
  if (acceptor.joinable()) acceptor.join();
  std::lock_guard lock(mutex);
  for (auto& connection : connections) connection.thread.join();
  connections.clear();
  listening.Reset();
}

void ControlServer::Accept() {
  while (!stopping) {
    // The poll has no timeout, so only the pipe's byte ends the wait when no client connects.
    pollfd waiting[2] = {{listening.Get(), POLLIN, 0}, {wakeRead.Get(), POLLIN, 0}};
    if (::poll(waiting, 2, -1) < 0) continue;
    if (waiting[1].revents != 0 || stopping) break;
    int connection = ::accept4(listening.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::lock_guard lock(mutex);
    connections.remove_if([](Connection& finished) {
      if (!finished.done) return false;
      finished.thread.join();
      return true;
    });
    // List elements keep their address, so the thread's reference to its entry survives other
    // insertions and removals.
    Connection& added = connections.emplace_back();
    added.thread = std::thread([this, connection, &added] {
      Answer(connection);
      added.done = true;
    });
  }
}

void ControlServer::Answer(int connection) {
  UniqueFd owned(connection);
  auto line = device::ReadControlLine(connection, std::chrono::seconds(10));
  if (!line) return;
  // With exceptions off, malformed JSON yields a discarded value instead of a throw that would end
  // the process from this thread.
  ControlMessage request = ControlMessage::parse(*line, nullptr, false);
  ControlMessage answer;
  if (request.is_discarded() || !request.is_object() || !request.contains("op")) {
    answer = device::FailureAnswer("a request is one JSON object with an \"op\"",
                                   ERROR_INVALID_PARAMETER);
  } else {
    answer = handler.HandleRequest(request);
  }
  device::WriteControlLine(connection, answer);
}

}  // namespace corv::host
