/*
 * Relays loopback connections to a server one at a time on a background thread and drops a
 * connection once the server has sent its allotted bytes. Serve accepts a client and stays in
 * Relay until that connection ends, so a second client waits in the backlog meanwhile. Both loops
 * also poll the read end of a pipe, through which the destructor stops them.
 */
#include "support/CuttingRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "support/LoopbackAddress.h"

namespace corv::test {
namespace {

// A listening loopback socket on a port of its own; gives the port.
UniqueFd Listen(int& port) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Port 0 lets the kernel choose a free port; getsockname then tells which.
  sockaddr_in address = LoopbackAddress(0);
  socklen_t length = sizeof address;
  if (!socket || ::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(socket.Get(), 8) != 0 ||
      ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port = ntohs(address.sin_port);
  return socket;
}

}  // namespace

CuttingRelay::CuttingRelay(int serverPort, std::size_t cutAfterBytes)
    : serverPort(serverPort), cutAfter(cutAfterBytes), listener(Listen(port)) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  stopRead = UniqueFd(pipe[0]);
  stopWrite = UniqueFd(pipe[1]);
  thread = std::thread([this] { Serve(); });
}

CuttingRelay::~CuttingRelay() {
  // Nobody reads this byte, so the pipe stays readable: it ends Relay first and then Serve, and
  // join can return.
  char stop = 1;
  (void)::write(stopWrite.Get(), &stop, 1);
  thread.join();
}

void CuttingRelay::Serve() {
  while (true) {
    pollfd waits[2] = {{listener.Get(), POLLIN, 0}, {stopRead.Get(), POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN) != 0) return;
    UniqueFd client(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (client) Relay(client.Get());
  }
}

void CuttingRelay::Relay(int client) {
  UniqueFd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = LoopbackAddress(serverPort);
  if (!server ||
      ::connect(server.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return;
  }
  std::size_t fromServer = 0;
  char buffer[4096];
  while (true) {
    pollfd waits[3] = {{client, POLLIN, 0}, {server.Get(), POLLIN, 0}, {stopRead.Get(), POLLIN, 0}};
    if (::poll(waits, 3, -1) < 0 || (waits[2].revents & POLLIN) != 0) return;
    for (int side = 0; side < 2; ++side) {
      if ((waits[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      int from = side == 0 ? client : server.Get();
      int to = side == 0 ? server.Get() : client;
      std::size_t room = sizeof buffer;
      // With a limit of 5000, a full first read of 4096 leaves room for 904, so the client never
      // gets a byte beyond the limit.
      if (side == 1) room = std::min(room, cutAfter - fromServer);
      ssize_t got = ::read(from, buffer, room);
      if (got <= 0) return;
      if (::write(to, buffer, static_cast<std::size_t>(got)) != got) return;
      if (side == 1 && (fromServer += static_cast<std::size_t>(got)) >= cutAfter) {
        // Set before the sockets close, so a client that sees the end already finds Cut() true.
        cut = true;
        return;
      }
    }
  }
}

// The kernel completes connections into the backlog without an accept.
SilentPort::SilentPort() : listener(Listen(port)) {}

}  // namespace corv::test
