// How a process reaches another process's windows: one JSON request line on the
// other's window socket (DIR/run/windows/PID.sock), one JSON answer line back, as on
// the device's control socket. A sender that must go on answering what is sent to
// its own windows while it waits (SendMessageW) waits through SentCalls.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "base/Result.h"
#include "device/system/ControlSocket.h"
#include "device/system/DeviceRoot.h"
#include "platform/WindowTypes.h"

namespace corv::device {

class SentCalls;

// The answer of the process to the request: {"ok": true, ...} or {"ok": false,
// "error": TEXT, "code": WIN32-ERROR}. Without sent it waits up to limit; with it,
// until the answer comes or the process goes.
Result<ControlMessage> AskWindowProcess(const DeviceRoot& root, pid_t process,
                                        const ControlMessage& request,
                                        std::chrono::milliseconds limit, SentCalls* sent = nullptr);

// Whether the answer says that the request succeeded.
bool AnswerOk(const ControlMessage& answer);
// A field of an answer; fallback when the answer lacks it or holds another kind.
std::int64_t AnswerNumber(const ControlMessage& answer, const char* name, std::int64_t fallback);
std::string AnswerText(const ControlMessage& answer, const char* name);

// Window handles travel as numbers.
inline std::uint64_t HandleNumber(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }
inline HWND WindowOfNumber(std::uint64_t number) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(number));
}

}  // namespace corv::device
