/*
 * Builds and reads the JSON envelope of an answer. The readers accept a JSON value of any kind:
 * they check its shape before they touch a field and otherwise return false, empty text or the
 * fallback code, so a peer's odd answer raises no JSON exception here.
 */
#include "device/system/control/ControlAnswer.h"

#include <cstdint>
#include <utility>

#include "platform/ErrorCodes.h"

namespace corv::device {

ControlMessage Success() { return ControlMessage{{"ok", true}}; }

bool Succeeded(const ControlMessage& answer) {
  if (!answer.is_object()) return false;
  const auto ok = answer.find("ok");
  return ok != answer.end() && ok->is_boolean() && ok->get<bool>();
}

// Unlike Succeeded, this accepts a failure too: {"ok": false} is an answer, while {"ok": "yes"} is
// none.
bool IsAnswer(const ControlMessage& message) {
  if (!message.is_object()) return false;
  const auto ok = message.find("ok");
  return ok != message.end() && ok->is_boolean();
}

ControlMessage FailureAnswer(const std::string& error, long code) {
  return ControlMessage{{"ok", false}, {"error", error}, {"code", code}};
}

std::string FailureText(const ControlMessage& answer) {
  if (!answer.is_object()) return {};
  const auto error = answer.find("error");
  return error != answer.end() && error->is_string() ? error->get<std::string>() : std::string();
}

DWORD FailureCodeOr(const ControlMessage& answer, DWORD fallbackCode) {
  if (!answer.is_object()) return fallbackCode;
  const auto code = answer.find("code");
  // A fraction such as 5.0 is no integer to the library and gives the fallback.
  if (code == answer.end() || !code->is_number_integer()) return fallbackCode;
  // A number past the signed 64 bits is no code of the platform's.
  if (code->is_number_unsigned()) {
    const auto number = code->get<std::uint64_t>();
    if (!std::in_range<std::int64_t>(number)) return fallbackCode;
    return static_cast<DWORD>(number);
  }
  // A negative code keeps its low 32 bits: -2147467259 becomes 0x80004005.
  return static_cast<DWORD>(code->get<std::int64_t>());
}

DWORD FailureCode(const ControlMessage& answer) { return FailureCodeOr(answer, ERROR_GEN_FAILURE); }

}  // namespace corv::device
