// WindowProtocol: what one process of the device asks another about its windows, on
// the other's window socket (one JSON request line, one JSON answer line). The asking
// side (CrossProcessWindows, ScreenRequests) and the answering side (PeerRequests)
// both speak through these operations and structs; nothing else spells a field.
// Every answer is {"ok": true, ...} or a failure {"ok": false, "error": TEXT,
// "code": WIN32-ERROR}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/system/control/ControlSocket.h"
#include "platform/WindowTypes.h"

namespace corv::device::window_protocol {

// The operations, by their names on the wire.
inline constexpr std::string_view kIsWindow = "is-window";
inline constexpr std::string_view kClassName = "class";
inline constexpr std::string_view kForeground = "foreground";
inline constexpr std::string_view kSend = "send";
inline constexpr std::string_view kPost = "post";
inline constexpr std::string_view kKey = "key";
inline constexpr std::string_view kDump = "dump";
inline constexpr std::string_view kPicture = "picture";

// The operation a request names; empty when it names none.
std::string OperationOf(const ControlMessage& request);

// is-window, class and foreground: about one window of the asked process.
struct WindowQuestion {
  std::string_view op;
  HWND window = nullptr;
};
ControlMessage ToJson(const WindowQuestion& question);
// The window of a question; null when the request names none or not as a number.
HWND WindowOf(const ControlMessage& request);

// send and post: a message with both its arguments; a WM_SETTEXT carries its text.
struct MessageRequest {
  std::string_view op;
  HWND window = nullptr;
  UINT message = 0;
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  std::optional<std::string> text = std::nullopt;
};
ControlMessage ToJson(const MessageRequest& request);
// The message of a send or post; none when its number or an argument is missing or
// not an integer.
std::optional<MessageRequest> MessageRequestFrom(const ControlMessage& request);

// key: a phone key by its name ("soft1" ... "text:abc") for the program in front.
struct KeyRequest {
  std::string key;
};
ControlMessage ToJson(const KeyRequest& request);
std::optional<KeyRequest> KeyRequestFrom(const ControlMessage& request);

// dump and picture: of the window, or (none) of the window in front, respectively of
// the process's whole screen.
struct ViewRequest {
  std::string_view op;
  HWND window = nullptr;
};
ControlMessage ToJson(const ViewRequest& request);

// The answers that carry more than success.
struct ClassAnswer {
  std::string className;
};
struct SendAnswer {
  std::int64_t result = 0;
  // The text a WM_GETTEXT brought back.
  std::optional<std::string> text = std::nullopt;
};
struct DumpAnswer {
  std::string dump;
};
struct PictureAnswer {
  std::vector<std::uint8_t> png;
};
ControlMessage ToJson(const ClassAnswer& answer);
ControlMessage ToJson(const SendAnswer& answer);
ControlMessage ToJson(const DumpAnswer& answer);
ControlMessage ToJson(const PictureAnswer& answer);
// An answer of success; the fields it lacks are empty.
ClassAnswer ClassAnswerFrom(const ControlMessage& answer);
SendAnswer SendAnswerFrom(const ControlMessage& answer);
DumpAnswer DumpAnswerFrom(const ControlMessage& answer);
PictureAnswer PictureAnswerFrom(const ControlMessage& answer);

// {"ok": true}, and whether an answer says so.
ControlMessage Success();
bool Succeeded(const ControlMessage& answer);
// A failure's reason and code; fallbackCode when it names none.
std::string FailureText(const ControlMessage& answer);
DWORD FailureCodeOr(const ControlMessage& answer, DWORD fallbackCode);

}  // namespace corv::device::window_protocol
