// ControlServer: listens on a socket of the device's run/ folder and answers each
// connection's one request on a thread of its own, through a request handler: the
// device host's control socket, and each GUI process's window socket. A client that
// sends something other than one JSON object line gets a failure answer with the
// reason, and is disconnected.
//
// Only the device owner's processes are answered: the socket is made readable and
// writable by its owner alone, inside a run/ folder that is its owner's alone, and
// each connection's peer credentials are checked, so that a process of another user
// that reaches the socket anyway is refused with ERROR_ACCESS_DENIED and journaled.
#pragma once

#include <atomic>
#include <filesystem>
#include <list>
#include <mutex>
#include <thread>

#include "base/Result.h"
#include "base/UniqueResource.h"
#include "device/system/Export.h"
#include "device/system/control/HostRequests.h"

namespace corv::device {

class Journal;

class CORV_SYSTEM_API ControlServer {
 public:
  // A refused peer is journaled when journal is given.
  ControlServer(std::filesystem::path socket, HostRequestHandler& handler,
                Journal* journal = nullptr);
  ~ControlServer();

  Result<void> Start();
  // Stops accepting, and waits for the requests being answered.
  void Stop();

 private:
  void Accept();
  void Answer(int connection);
  // False, with the refusal answered and journaled, for a peer of another user.
  bool AcceptsPeer(int connection);

  std::filesystem::path socket;
  HostRequestHandler& handler;
  Journal* journal;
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

}  // namespace corv::device
