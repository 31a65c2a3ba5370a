/*
 * Searches the ports below the ephemeral range from a random start, and keeps the first one whose
 * name it can claim and which TCP can bind. The claim socket stays open with the object; the TCP
 * probe is closed at once, leaving the port to the server.
 */
#include "support/ReservedPort.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "support/LoopbackAddress.h"

namespace corv::test {

namespace {

// The first port of the kernel's range for outgoing connections and port-0 listeners.
int FirstEphemeralPort() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int first = 0;
  // Above 2048, half the value is at least 1024, so the search stays out of the privileged ports.
  if (range >> first && first > 2048) return first;
  return 32768;
}

bool Bindable(int port) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = LoopbackAddress(port);
  return socket && ::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Binds the socket to the port's name in the abstract namespace; false when another
// process holds it.
bool Claim(const UniqueFd& socket, int port) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string name = "corvane-test-port-" + std::to_string(port);
  // The first byte of the path stays zero, which makes the name abstract. The length counts that
  // byte and the name only: 24 bytes of path for port 20000.
  name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
  auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return ::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), length) == 0;
}

}  // namespace

ReservedPort::ReservedPort() {
  int high = FirstEphemeralPort();
  int low = high / 2;
  int count = high - low;
  int start = static_cast<int>(std::random_device{}() % static_cast<unsigned>(count));
  for (int step = 0; step < count; ++step) {
    // Wraps round so that each port is tried once: with low and count 16384, start 16000 and step
    // 500 give 16500.
    int candidate = low + (start + step) % count;
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Claiming comes before probing, so two processes cannot both settle on a port; a failed probe
    // drops the claim with the socket.
    if (!socket || !Claim(socket, candidate)) continue;
    if (!Bindable(candidate)) continue;
    number = candidate;
    claim = std::move(socket);
    return;
  }
  throw std::runtime_error("no loopback port below " + std::to_string(high) + " is free");
}

}  // namespace corv::test
