/*
 * Serves a Unix stream socket with one accepting thread and one further thread for each
 * connection. Start makes the socket and the wake pipe before it starts the acceptor, which hands
 * each connection to Answer: check the peer, read one line, ask the handler, write one line. Stop
 * wakes the acceptor through the pipe and joins it before the connection threads. Requests can run
 * at the same time, so the handler must bear concurrent calls and outlive the server.
 */
#include "device/system/control/ControlServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/system/files/Journal.h"
#include "platform/ErrorCodes.h"

namespace corv::device {

ControlServer::ControlServer(std::filesystem::path socket, HostRequestHandler& handler,
                             Journal* journal)
    : socket(std::move(socket)), handler(handler), journal(journal) {}

ControlServer::~ControlServer() { Stop(); }

Result<void> ControlServer::Start() {
  const std::filesystem::path& path = socket;
  auto address = SocketAddress::For(path);
  if (!address) return Error{address.ErrorMessage()};
  listening.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listening) return Error{"cannot create a socket for " + path.string()};
  // The folder is the owner's alone, so that no other user reaches the socket even
  // in the moment before its own mode is set.
  if (::chmod(path.parent_path().c_str(), S_IRWXU) != 0) {
    return Error{"cannot keep " + path.parent_path().string() + " to its owner"};
  }
  ::unlink(path.c_str());
  // The order matters: bind creates the file, and until listen a connect is refused, so no client
  // gets in before the mode is narrowed. A socket file left at the path would make bind fail,
  // hence the unlink before it.
  if (::bind(listening.Get(), address->Get(), address->Length()) != 0 ||
      ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(listening.Get(), 64) != 0) {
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
  // Only the first call does the work, so the destructor may follow an explicit Stop. The flag is
  // not reset, so a stopped server does not accept again.
  if (stopping.exchange(true)) return;
  // Nothing reads this byte, so the pipe stays readable and the wake-up holds even when it comes
  // before the acceptor reaches poll.
  if (wakeWrite) {
    char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite.Get(), &byte, 1);
  }
  // Only the acceptor adds connections, so once it is joined the list can't grow. The connection
  // threads don't take the mutex, so joining them while holding it can't deadlock on it.
  if (acceptor.joinable()) acceptor.join();
  std::lock_guard lock(mutex);
  for (auto& connection : connections) connection.thread.join();
  connections.clear();
  listening.Reset();
  ::unlink(socket.c_str());
}

void ControlServer::Accept() {
  while (!stopping) {
    pollfd waiting[2] = {{listening.Get(), POLLIN, 0}, {wakeRead.Get(), POLLIN, 0}};
    if (::poll(waiting, 2, -1) < 0) continue;
    if (waiting[1].revents != 0 || stopping) break;
    int connection = ::accept4(listening.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::lock_guard lock(mutex);
    // A thread sets done as its last step, so this join hardly waits and a slow request doesn't
    // hold up the acceptor.
    connections.remove_if([](Connection& finished) {
      if (!finished.done) return false;
      finished.thread.join();
      return true;
    });
    // The thread keeps a reference to its own entry. A list leaves entries in place while others
    // come and go; a vector would move them.
    Connection& added = connections.emplace_back();
    added.thread = std::thread([this, connection, &added] {
      Answer(connection);
      added.done = true;
    });
  }
}

bool ControlServer::AcceptsPeer(int connection) {
  ucred peer{};
  socklen_t length = sizeof peer;
  // The kernel supplies these credentials, not the peer. The user must match exactly: a server
  // running as user 1000 refuses user 0 as well.
  bool known = ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
               length == sizeof peer;
  if (known && peer.uid == ::geteuid()) return true;
  if (journal != nullptr) {
    Journal::Fields fields{{"socket", socket.filename().string()}};
    if (known) {
      fields["pid"] = peer.pid;
      fields["uid"] = peer.uid;
    }
    journal->Write("PeerRefused", fields);
  }
  WriteControlLine(connection, FailureAnswer("only the device owner's processes are answered",
                                             ERROR_ACCESS_DENIED));
  return false;
}

void ControlServer::Answer(int connection) {
  // Owns the descriptor from here on, so each return below closes the connection.
  UniqueFd owned(connection);
  if (!AcceptsPeer(connection)) return;
  // The limit also bounds how long a silent client can keep Stop waiting. Such a client is
  // disconnected without an answer.
  auto line = ReadControlLine(connection, std::chrono::seconds(10));
  if (!line) return;
  ControlMessage request = ControlMessage::parse(*line, nullptr, false);
  ControlMessage answer;
  if (request.is_discarded() || !request.is_object() || !request.contains("op")) {
    answer = FailureAnswer("a request is one JSON object with an \"op\"", ERROR_INVALID_PARAMETER);
  } else {
    // A request whose fields are of the wrong kinds is refused like one that is no
    // object.
    try {
      // Only JSON exceptions are turned into an answer. The handler must let no other kind out,
      // since an exception that leaves a thread's function ends the process.
      answer = handler.HandleRequest(request);
    } catch (const nlohmann::json::exception& error) {
      answer = FailureAnswer(std::string("a malformed request: ") + error.what(),
                             ERROR_INVALID_PARAMETER);
    }
  }
  WriteControlLine(connection, answer);
}

}  // namespace corv::device
