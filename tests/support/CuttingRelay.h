// CuttingRelay: a loopback port that relays each connection to a server's port and
// drops it once the server has sent a given number of bytes, as a connection lost
// in the middle of a message is. And SilentPort: a port that takes connections and
// never answers, as a hung server does.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

#include "base/UniqueResource.h"

namespace corv::test {

class CuttingRelay {
 public:
  CuttingRelay(int serverPort, std::size_t cutAfterBytes);
  ~CuttingRelay();
  CuttingRelay(const CuttingRelay&) = delete;
  CuttingRelay& operator=(const CuttingRelay&) = delete;

  int Port() const { return port; }
  // Whether a connection was cut.
  bool Cut() const { return cut; }

 private:
  void Serve();
  void Relay(int client);

  int serverPort;
  std::size_t cutAfter;
  int port = 0;
  UniqueFd listener;
  UniqueFd stopRead;
  UniqueFd stopWrite;
  std::atomic<bool> cut{false};
  std::thread thread;
};

class SilentPort {
 public:
  SilentPort();
  int Port() const { return port; }

 private:
  int port = 0;
  UniqueFd listener;
};

}  // namespace corv::test
