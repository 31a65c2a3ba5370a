// Bytes of any kind sent to a socket of the device, as any local process may send
// them to the device host's control socket or to a program's window socket, served
// by the server both use. A connection that sends a line gets one answer line, a
// JSON object that succeeds only when the line was one JSON object with an "op";
// a request whose fields are of the wrong kinds is refused, not a crash; one without
// a line gets no answer; the server answers the next connection still. And the
// device paths that a request's texts may become are refused or lead into the
// device's object store, never outside it.
//
// The handler is not the host's (whose requests start services and signal the
// host): it reads a request's fields as the host's requests do, so that the
// decoding and the refusal of what does not decode are what is fuzzed.
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "FuzzCheck.h"
#include "FuzzDevice.h"
#include "base/UniqueResource.h"
#include "device/system/control/ControlServer.h"
#include "platform/ErrorCodes.h"
#include "text/Utf.h"

namespace corv {
namespace {

using device::ControlMessage;

class FieldReader final : public device::HostRequestHandler {
 public:
  ControlMessage HandleRequest(const ControlMessage& request) override {
    FUZZ_CHECK(request.is_object() && request.contains("op"));
    std::string op = request.value("op", std::string());
    for (const char* field : {"service", "device", "topic", "from", "text"}) {
      (void)ToUtf16(request.value(field, std::string()));
    }
    (void)request.value("handle", std::uint64_t{0});
    return ControlMessage{{"ok", true}, {"op", op}};
  }
};

struct Server {
  Server() : socket(fuzz::TheDevice().temp.Root().RunDir() / "fuzz.sock"), server(socket, reader) {
    std::filesystem::create_directories(socket.parent_path());
    FUZZ_CHECK(server.Start());
  }
  std::filesystem::path socket;
  FieldReader reader;
  device::ControlServer server;
};

// Sends the bytes and ends the sending side; the answer line, or none.
std::optional<std::string> Exchange(const std::filesystem::path& socket, std::string_view bytes) {
  auto address = device::SocketAddress::For(socket);
  FUZZ_CHECK(address);
  UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  FUZZ_CHECK(::connect(connection.Get(), address->Get(), address->Length()) == 0);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(connection.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server stopped reading: a line ended, or it was too long
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(connection.Get(), SHUT_WR);
  auto line = device::ReadControlLine(connection.Get(), std::chrono::seconds(15));
  // The server closes the connection once it has answered and let go of what the
  // answer held; reading to its end keeps that out of the next input's leak check.
  char rest[256];
  while (::recv(connection.Get(), rest, sizeof(rest), 0) > 0) {
  }
  if (!line) return std::nullopt;
  return *line;
}

void CheckDevicePath(std::string_view bytes) {
  const device::DeviceRoot root = fuzz::TheDevice().temp.Root();
  std::u16string path = u"\\" + ToUtf16(bytes);
  auto host = root.ToHostPath(path);
  if (!host) return;
  auto relative = host->lexically_normal().lexically_relative(root.FsDir().lexically_normal());
  FUZZ_CHECK(!relative.empty() && *relative.begin() != "..");
}

}  // namespace
}  // namespace corv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv;
  static Server server;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> answer = Exchange(server.socket, bytes);
  std::size_t end = bytes.find('\n');
  if (end == std::string_view::npos) {
    FUZZ_CHECK(!answer);
  } else {
    FUZZ_CHECK(answer);
    ControlMessage reply = ControlMessage::parse(*answer, nullptr, false);
    FUZZ_CHECK(reply.is_object() && reply.contains("ok") && reply["ok"].is_boolean());
    ControlMessage request = ControlMessage::parse(bytes.substr(0, end), nullptr, false);
    bool decodes = !request.is_discarded() && request.is_object() && request.contains("op");
    if (!decodes) FUZZ_CHECK(!reply["ok"].get<bool>());
    if (reply["ok"].get<bool>()) {
      FUZZ_CHECK(reply["op"] == request.value("op", std::string()));
    } else {
      FUZZ_CHECK(reply.value("code", 0L) == ERROR_INVALID_PARAMETER);
    }
  }
  CheckDevicePath(bytes.substr(0, std::min<std::size_t>(size, 512)));
  return 0;
}
