/*
 * Carries JSON messages, one to a line, over Unix stream sockets, for the client and the server
 * side alike. SendControlRequest goes through the whole exchange on a fresh connection: address,
 * connect, write one line, read one line, parse. Socket and protocol failures come back as an
 * Error or false.
 */
#include "device/system/control/ControlSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace corv::device {
namespace {

// In bytes, 1048576. The size is checked only after a chunk without a newline, so a line that ends
// within the chunk crossing the limit is still returned.
constexpr std::size_t kMaxLine = 1 << 20;

}  // namespace

std::filesystem::path ControlSocketPath(const DeviceRoot& root) {
  return root.RunDir() / "device.sock";
}

Result<SocketAddress> SocketAddress::For(const std::filesystem::path& path) {
  SocketAddress result;
  result.address.sun_family = AF_UNIX;
  std::string text = path.string();
  // The path needs room for its terminating null: with the 108 bytes Linux gives sun_path, 107
  // characters fit and 108 take the detour.
  if (text.size() >= sizeof(result.address.sun_path)) {
    result.folder.Reset(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!result.folder) return Error{"cannot open " + path.parent_path().string()};
    // For descriptor 7 this gives /proc/self/fd/7/device.sock, 27 characters however deep the
    // folder lies. The name resolves only while the descriptor is open, so the address must live
    // until bind or connect has used it.
    text = "/proc/self/fd/" + std::to_string(result.folder.Get()) + "/" + path.filename().string();
    if (text.size() >= sizeof(result.address.sun_path)) return Error{"socket name too long"};
  }
  std::memcpy(result.address.sun_path, text.c_str(), text.size() + 1);
  return result;
}

Result<std::string> ReadControlLine(int fd, std::chrono::milliseconds limit) {
  std::string line;
  // One deadline covers the whole line. Each turn polls only for the time left, so a peer sending
  // byte by byte can't stretch the limit.
  auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Error{"no answer in time"};
    pollfd waiting{fd, POLLIN, 0};
    int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Error{"no answer in time"};
    ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Error{"connection closed"};
    line.append(buffer, static_cast<std::size_t>(got));
    if (auto end = line.find('\n'); end != std::string::npos) {
      // Anything received after the newline is dropped, which suits a connection that carries one
      // line each way.
      line.resize(end);
      return line;
    }
    if (line.size() > kMaxLine) return Error{"message too long"};
  }
}

bool WriteControlLine(int fd, const ControlMessage& message) {
  // Without indentation the dump has no line breaks, and those inside strings are escaped, so the
  // newline added below is the only one. Invalid UTF-8 is replaced instead of throwing.
  std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text.push_back('\n');
  std::size_t sent = 0;
  while (sent < text.size()) {
    // A peer that has gone gives an error here instead of a SIGPIPE, which would by default end
    // the process. One send may take only part of the text, hence the loop.
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

Result<ControlMessage> SendControlRequest(const DeviceRoot& root, const ControlMessage& request,
                                          std::chrono::milliseconds limit) {
  auto address = SocketAddress::For(ControlSocketPath(root));
  if (!address) return Error{address.ErrorMessage()};
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return Error{"cannot create a socket"};
  if (::connect(socket.Get(), address->Get(), address->Length()) != 0) {
    return Error{"the device at " + root.Root().string() + " is not running"};
  }
  if (!WriteControlLine(socket.Get(), request)) return Error{"the device closed the connection"};
  auto line = ReadControlLine(socket.Get(), limit);
  if (!line) return Error{"the device did not answer: " + line.ErrorMessage()};
  auto answer = ControlMessage::parse(*line, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) return Error{"the device answered nonsense"};
  // A failure answer is returned as a value too, so the caller still has to look at its "ok".
  return answer;
}

}  // namespace corv::device
