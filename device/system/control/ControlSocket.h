// The running device's control socket, DIR/run/device.sock: one JSON request line
// from a process of the device, one JSON answer line from the device host. This is
// how the service manager, the scheduler and the transports of the running device
// are reached from other processes.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/Result.h"
#include "base/UniqueResource.h"
#include "device/system/Export.h"
#include "device/system/files/DeviceRoot.h"

namespace corv::device {

using ControlMessage = nlohmann::json;

CORV_SYSTEM_API std::filesystem::path ControlSocketPath(const DeviceRoot& root);

// A socket address for a path of any length: a long path is reached through an open
// descriptor of its folder, which the address keeps alive.
class CORV_SYSTEM_API SocketAddress {
 public:
  static Result<SocketAddress> For(const std::filesystem::path& path);
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address); }
  socklen_t Length() const { return sizeof(address); }

 private:
  sockaddr_un address{};
  UniqueFd folder;
};

// Sends one request and waits up to limit for the answer, {"ok": true, ...} or
// {"ok": false, "error": TEXT, "code": WIN32-ERROR}. Fails when the device is not
// running or breaks the protocol.
CORV_SYSTEM_API Result<ControlMessage> SendControlRequest(
    const DeviceRoot& root, const ControlMessage& request,
    std::chrono::milliseconds limit = std::chrono::seconds(60));

// Reads one line (up to a newline) from a socket, up to a size limit; for both sides.
CORV_SYSTEM_API Result<std::string> ReadControlLine(int fd, std::chrono::milliseconds limit);
CORV_SYSTEM_API bool WriteControlLine(int fd, const ControlMessage& message);

}  // namespace corv::device
