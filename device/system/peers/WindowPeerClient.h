// How a process reaches another process's windows: one JSON request line on the
// other's window socket (DIR/run/windows/PID.sock), one JSON answer line back, as on
// the device's control socket. A sender that must go on answering what is sent to
// its own windows while it waits (SendMessageW) waits through SentCalls.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "base/Result.h"
#include "device/system/control/ControlSocket.h"
#include "device/system/files/DeviceRoot.h"
#include "platform/WindowTypes.h"

namespace corv::device {

class SentCalls;

// The answer of the process to the request: {"ok": true, ...} or {"ok": false,
// "error": TEXT, "code": WIN32-ERROR}. Without sent it waits up to limit; with it,
// until the answer comes or the process goes.
Result<ControlMessage> AskWindowProcess(const DeviceRoot& root, pid_t process,
                                        const ControlMessage& request,
                                        std::chrono::milliseconds limit, SentCalls* sent = nullptr);

}  // namespace corv::device
