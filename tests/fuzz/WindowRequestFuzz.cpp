// What a process of the device is asked about its windows, and what it answers, as
// any JSON that another local process may send. The decoders throw nothing but the
// JSON library's type errors (which the socket server refuses as a malformed
// request); a number they take is the number that was sent, never one cut to fit;
// what they decode, encoded again, decodes the same.
#include <climits>
#include <string>
#include <utility>

#include "FuzzCheck.h"
#include "device/system/peers/MessageCrossing.h"
#include "device/system/peers/WindowProtocol.h"
#include "device/system/window/PhoneKey.h"

namespace corv {
namespace {

namespace protocol = device::window_protocol;
using device::ControlMessage;

// Whether the field is an integer that T holds as it is.
template <typename T>
bool HoldsExactly(const ControlMessage& request, const char* name) {
  const auto& field = request.at(name);
  if (field.is_number_unsigned()) return std::in_range<T>(field.get<std::uint64_t>());
  return std::in_range<T>(field.get<std::int64_t>());
}

void CheckMessageRequest(const ControlMessage& request) {
  std::optional<protocol::MessageRequest> decoded = protocol::MessageRequestFrom(request);
  if (!decoded) return;
  FUZZ_CHECK(HoldsExactly<UINT>(request, "message"));
  FUZZ_CHECK(HoldsExactly<std::uint64_t>(request, "wParam"));
  FUZZ_CHECK(HoldsExactly<std::int64_t>(request, "lParam"));
  decoded->op = protocol::kSend;
  std::optional<protocol::MessageRequest> again =
      protocol::MessageRequestFrom(protocol::ToJson(*decoded));
  FUZZ_CHECK(again);
  FUZZ_CHECK(again->window == decoded->window && again->message == decoded->message &&
             again->wParam == decoded->wParam && again->lParam == decoded->lParam &&
             again->text == decoded->text);
  (void)device::CrossingOf(decoded->message);
}

void CheckRequest(const ControlMessage& request) {
  std::string op = protocol::OperationOf(request);
  if (!request.is_object()) FUZZ_CHECK(op.empty());
  HWND window = protocol::WindowOf(request);
  if (window != nullptr) {
    FUZZ_CHECK(request.at("window").get<std::uint64_t>() ==
               reinterpret_cast<std::uintptr_t>(window));
    ControlMessage question =
        protocol::ToJson(protocol::WindowQuestion{protocol::kIsWindow, window});
    FUZZ_CHECK(protocol::WindowOf(question) == window);
  }
  CheckMessageRequest(request);
  if (auto key = protocol::KeyRequestFrom(request)) {
    FUZZ_CHECK(protocol::KeyRequestFrom(protocol::ToJson(*key))->key == key->key);
    (void)device::ParseKey(key->key);
  }
}

// The asking side reads the answers of any process as well.
void CheckAnswer(const ControlMessage& answer) {
  (void)protocol::Succeeded(answer);
  (void)protocol::FailureText(answer);
  (void)protocol::FailureCodeOr(answer, 1);
  (void)protocol::ClassAnswerFrom(answer);
  (void)protocol::DumpAnswerFrom(answer);
  protocol::SendAnswer sent = protocol::SendAnswerFrom(answer);
  protocol::SendAnswer sentAgain = protocol::SendAnswerFrom(protocol::ToJson(sent));
  FUZZ_CHECK(sentAgain.result == sent.result && sentAgain.text == sent.text);
  protocol::PictureAnswer picture = protocol::PictureAnswerFrom(answer);
  FUZZ_CHECK(protocol::PictureAnswerFrom(protocol::ToJson(picture)).png == picture.png);
}

}  // namespace
}  // namespace corv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv;
  ControlMessage message = ControlMessage::parse(
      std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (message.is_discarded()) return 0;
  try {
    CheckRequest(message);
  } catch (const nlohmann::json::exception&) {
  }
  // An answer that is no object is refused before it is read; one that is, is read
  // without a throw, for the asking side catches none.
  if (message.is_object()) CheckAnswer(message);
  return 0;
}
