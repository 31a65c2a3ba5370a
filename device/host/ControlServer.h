// ControlServer: listens on the device's control socket and answers each connection's
// one request on a thread of its own, through the host's request handler. A client
// that sends something other than one JSON object line gets a failure answer with the
// reason, and is disconnected.
#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

#include "base/Result.h"
#include "base/UniqueResource.h"
#include "device/system/HostRequests.h"

namespace corv::host {

class ControlServer {
 public:
  ControlServer(const device::DeviceRoot& root, device::HostRequestHandler& handler);
  ~ControlServer();

  Result<void> Start();
  // Stops accepting, and waits for the requests being answered.
  void Stop();

 private:
  void Accept();
  void Answer(int connection);

  const device::DeviceRoot& root;
  device::HostRequestHandler& handler;
  UniqueFd listening;
  UniqueFd wakeRead;
  UniqueFd wakeWrite;
  std::thread acceptor;
  std::mutex mutex;
  struct Connection {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  // Finished connections are joined as new ones arrive, and all at Stop.
  std::list<Connection> connections;
  std::atomic<bool> stopping{false};
};

}  // namespace corv::host
