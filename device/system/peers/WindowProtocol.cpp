/*
 * Turns the requests and answers about windows into JSON objects and back, so that both ends agree
 * on the field names. The asker writes a request and the answering process reads it; the answer
 * takes the same path the other way, starting from a success object. Reading does not trust the
 * types of the fields: a wrong one becomes an empty value, a null handle or no request at all,
 * depending on the field.
 */
#include "device/system/peers/WindowProtocol.h"

#include <utility>

#include "device/system/peers/Base64Text.h"

namespace corv::device::window_protocol {
namespace {

// Window handles travel as numbers.
std::uint64_t HandleNumber(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

// An integer that T holds as it was sent; none for one out of its range, which a
// conversion would turn into another number (another message, another argument).
template <typename T>
std::optional<T> IntegerIn(const ControlMessage& message, const char* name) {
  const auto found = message.find(name);
  if (found == message.end() || !found->is_number_integer()) return std::nullopt;
  // Unsigned numbers are read as such, since the upper half of their range does not fit a signed
  // one: 18446744073709551615 is a valid wParam but would turn into -1. For a 32-bit UINT,
  // 4294967296 is refused instead of becoming 0.
  if (found->is_number_unsigned()) {
    auto number = found->get<std::uint64_t>();
    if (!std::in_range<T>(number)) return std::nullopt;
    return static_cast<T>(number);
  }
  // Numbers stored as signed come here, negative ones among them: -1 is a valid lParam, but none
  // for a message number.
  auto number = found->get<std::int64_t>();
  if (!std::in_range<T>(number)) return std::nullopt;
  return static_cast<T>(number);
}

// A missing field and one that is not a string both read as empty text.
std::string TextIn(const ControlMessage& message, const char* name) {
  const auto found = message.find(name);
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Leaves a null window out, where a WindowQuestion writes it as 0. WindowOf reads both as null.
ControlMessage Naming(std::string_view op, HWND window) {
  ControlMessage request{{"op", op}};
  if (window != nullptr) request["window"] = HandleNumber(window);
  return request;
}

}  // namespace

std::string OperationOf(const ControlMessage& request) {
  return request.is_object() ? TextIn(request, "op") : std::string();
}

ControlMessage ToJson(const WindowQuestion& question) {
  return ControlMessage{{"op", question.op}, {"window", HandleNumber(question.window)}};
}

HWND WindowOf(const ControlMessage& request) {
  const auto found = request.find("window");
  // A negative number, a fraction or a string is no handle, and reads like a missing one.
  if (found == request.end() || !found->is_number_unsigned()) return nullptr;
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(found->get<std::uint64_t>()));
}

ControlMessage ToJson(const MessageRequest& request) {
  ControlMessage json = ToJson(WindowQuestion{request.op, request.window});
  json["message"] = request.message;
  json["wParam"] = request.wParam;
  json["lParam"] = request.lParam;
  if (request.text) json["text"] = *request.text;
  return json;
}

// All three numbers must be there and in range, or there is no request. A missing window is let
// through as null, and op stays empty, as the operation was already read to get here.
std::optional<MessageRequest> MessageRequestFrom(const ControlMessage& request) {
  std::optional<UINT> message = IntegerIn<UINT>(request, "message");
  std::optional<std::uint64_t> wParam = IntegerIn<std::uint64_t>(request, "wParam");
  std::optional<std::int64_t> lParam = IntegerIn<std::int64_t>(request, "lParam");
  if (!message || !wParam || !lParam) return std::nullopt;
  MessageRequest decoded{.op = {},
                         .window = WindowOf(request),
                         .message = *message,
                         .wParam = *wParam,
                         .lParam = *lParam};
  // Keeps a missing text apart from an empty one; a text field of another type counts as empty.
  if (request.contains("text")) decoded.text = TextIn(request, "text");
  return decoded;
}

ControlMessage ToJson(const KeyRequest& request) {
  return ControlMessage{{"op", kKey}, {"key", request.key}};
}

// Unlike other texts, a missing key gives no request, not an empty name.
std::optional<KeyRequest> KeyRequestFrom(const ControlMessage& request) {
  const auto found = request.find("key");
  if (found == request.end() || !found->is_string()) return std::nullopt;
  return KeyRequest{found->get<std::string>()};
}

ControlMessage ToJson(const ViewRequest& request) { return Naming(request.op, request.window); }

ControlMessage ToJson(const ClassAnswer& answer) {
  ControlMessage json = Success();
  json["class"] = answer.className;
  return json;
}

ControlMessage ToJson(const SendAnswer& answer) {
  ControlMessage json = Success();
  json["result"] = answer.result;
  if (answer.text) json["text"] = *answer.text;
  return json;
}

ControlMessage ToJson(const DumpAnswer& answer) {
  ControlMessage json = Success();
  json["dump"] = answer.dump;
  return json;
}

ControlMessage ToJson(const PictureAnswer& answer) {
  ControlMessage json = Success();
  // JSON strings hold Unicode text, which a picture's bytes are not. Base64 writes 4 characters
  // for every 3 bytes, so 300 bytes travel as 400 characters.
  json["png"] = EncodeBase64(
      std::string_view(reinterpret_cast<const char*>(answer.png.data()), answer.png.size()));
  return json;
}

ClassAnswer ClassAnswerFrom(const ControlMessage& answer) { return {TextIn(answer, "class")}; }

SendAnswer SendAnswerFrom(const ControlMessage& answer) {
  // A missing or unfitting result reads as 0, so callers test for success first.
  SendAnswer decoded{.result = IntegerIn<std::int64_t>(answer, "result").value_or(0)};
  if (answer.contains("text")) decoded.text = TextIn(answer, "text");
  return decoded;
}

DumpAnswer DumpAnswerFrom(const ControlMessage& answer) { return {TextIn(answer, "dump")}; }

PictureAnswer PictureAnswerFrom(const ControlMessage& answer) {
  // Without a "png" text the picture comes out empty, not as an error.
  std::string png = DecodeBase64(TextIn(answer, "png"));
  return {std::vector<std::uint8_t>(png.begin(), png.end())};
}

}  // namespace corv::device::window_protocol
