// ControlAnswer: the envelope of every answer on a socket of the device, the host's
// control socket and a program's window socket alike: {"ok": true, ...} for success,
// {"ok": false, "error": TEXT, "code": WIN32-ERROR} for a failure. Both protocols
// build and read their answers through these, so that no side spells the envelope.
#pragma once

#include <string>

#include "device/system/Export.h"
#include "device/system/control/ControlSocket.h"
#include "platform/Types.h"

namespace corv::device {

// {"ok": true}, and whether an answer says so.
CORV_SYSTEM_API ControlMessage Success();
CORV_SYSTEM_API bool Succeeded(const ControlMessage& answer);
// Whether a message is an answer at all: an object that says "ok" as a boolean.
CORV_SYSTEM_API bool IsAnswer(const ControlMessage& message);

// An answer of failure, as the host, the transports and the window peers give it.
CORV_SYSTEM_API ControlMessage FailureAnswer(const std::string& error, long code);
// A failure's reason; empty when it names none.
CORV_SYSTEM_API std::string FailureText(const ControlMessage& answer);
// A failure's platform error code; fallbackCode when it names none as an integer.
CORV_SYSTEM_API DWORD FailureCodeOr(const ControlMessage& answer, DWORD fallbackCode);
// The same, ERROR_GEN_FAILURE when it names none.
CORV_SYSTEM_API DWORD FailureCode(const ControlMessage& answer);

}  // namespace corv::device
