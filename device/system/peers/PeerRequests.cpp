// The answers of a process to the other processes of its device about its windows.
#include <chrono>

#include "device/system/DeviceMessageQueue.h"
#include "device/system/peers/Base64Text.h"
#include "device/system/peers/CrossProcessWindows.h"
#include "device/system/peers/MessageCrossing.h"
#include "device/system/peers/WindowPeerClient.h"
#include "device/system/screen/ScreenImage.h"
#include "device/system/window/DeviceWindowManager.h"
#include "device/system/window/SentCalls.h"
#include "device/system/window/WindowSystem.h"
#include "platform/ErrorCodes.h"
#include "text/Utf.h"

namespace corv::device {
namespace {

// The longest text a WM_GETTEXT brings back.
constexpr std::size_t kMaxText = 32768;

ControlMessage Success() { return ControlMessage{{"ok", true}}; }

HWND WindowIn(const ControlMessage& request) {
  const auto found = request.find("window");
  if (found == request.end() || !found->is_number_unsigned()) return nullptr;
  return WindowOfNumber(found->get<std::uint64_t>());
}

template <typename T>
std::optional<T> NumberIn(const ControlMessage& request, const char* name) {
  const auto found = request.find(name);
  if (found == request.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<T>();
}

ControlMessage NoWindow() { return FailureAnswer("no such window", ERROR_INVALID_WINDOW_HANDLE); }

}  // namespace

ControlMessage CrossProcessWindows::HandleRequest(const ControlMessage& request) {
  std::string op = request.value("op", "");
  DeviceWindowManager& windows = system.Windows();
  if (op == "send") return AnswerSend(request);
  if (op == "post") return AnswerPost(request);
  if (op == "key") return AnswerKey(request);
  if (op == "dump") return AnswerDump(request);
  if (op == "picture") return AnswerPicture(request);
  HWND window = WindowIn(request);
  if (op == "is-window") return windows.IsWindow(window) ? Success() : NoWindow();
  if (op == "class") {
    char16_t name[256] = {};
    int length = windows.GetClassNameW(window, name, 256);
    if (length == 0) return NoWindow();
    ControlMessage answer = Success();
    answer["class"] = ToUtf8(std::u16string_view(name, static_cast<std::size_t>(length)));
    return answer;
  }
  if (op == "foreground") {
    return windows.SetForegroundWindow(window) ? Success() : NoWindow();
  }
  return FailureAnswer("unknown request \"" + op + "\"", ERROR_INVALID_PARAMETER);
}

ControlMessage CrossProcessWindows::AnswerSend(const ControlMessage& request) {
  DeviceWindowManager& windows = system.Windows();
  HWND window = WindowIn(request);
  std::optional<UINT> message = NumberIn<UINT>(request, "message");
  std::optional<std::uint64_t> wParam = NumberIn<std::uint64_t>(request, "wParam");
  std::optional<std::int64_t> lParam = NumberIn<std::int64_t>(request, "lParam");
  if (!message || !wParam || !lParam) {
    return FailureAnswer("a message needs its number and both arguments", ERROR_INVALID_PARAMETER);
  }
  MessageCrossing crossing = CrossingOf(*message);
  if (crossing == MessageCrossing::Refused) {
    return FailureAnswer("the message carries an address", ERROR_INVALID_PARAMETER);
  }
  DWORD thread = windows.ThreadOf(window);
  if (thread == 0) return NoWindow();
  auto text = std::make_shared<std::u16string>(ToUtf16(request.value("text", "")));
  std::function<LRESULT()> call;
  if (crossing == MessageCrossing::TextToReceiver) {
    call = [&windows, window, text] {
      return windows.SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text->c_str()));
    };
  } else if (crossing == MessageCrossing::TextToSender) {
    std::size_t size = std::min<std::size_t>(*wParam, kMaxText);
    call = [&windows, window, text, size] {
      text->assign(size, u'\0');
      if (size == 0) return LRESULT{0};
      LRESULT copied =
          windows.SendMessageW(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text->data()));
      text->resize(
          static_cast<std::size_t>(std::clamp<LRESULT>(copied, 0, static_cast<LRESULT>(size))));
      return copied;
    };
  } else {
    call = [&windows, window, message, wParam, lParam] {
      return windows.SendMessageW(window, *message, static_cast<WPARAM>(*wParam),
                                  static_cast<LPARAM>(*lParam));
    };
  }
  std::optional<std::future<LRESULT>> result = system.Sent().Deliver(thread, std::move(call));
  if (!result) return NoWindow();
  // The window's thread answers in its own time; the process's end stops the wait.
  while (result->wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (stopping) return FailureAnswer("the program is ending", ERROR_INVALID_WINDOW_HANDLE);
  }
  LRESULT answer = 0;
  try {
    answer = result->get();
  } catch (const std::future_error&) {
    return FailureAnswer("the window's thread ended", ERROR_INVALID_WINDOW_HANDLE);
  }
  ControlMessage reply = Success();
  reply["result"] = static_cast<std::int64_t>(answer);
  if (crossing == MessageCrossing::TextToSender) reply["text"] = ToUtf8(*text);
  return reply;
}

ControlMessage CrossProcessWindows::AnswerPost(const ControlMessage& request) {
  HWND window = WindowIn(request);
  std::optional<UINT> message = NumberIn<UINT>(request, "message");
  std::optional<std::uint64_t> wParam = NumberIn<std::uint64_t>(request, "wParam");
  std::optional<std::int64_t> lParam = NumberIn<std::int64_t>(request, "lParam");
  if (!message || !wParam || !lParam || CrossingOf(*message) != MessageCrossing::Values) {
    return FailureAnswer("only messages of values are posted across", ERROR_INVALID_PARAMETER);
  }
  if (system.Windows().ThreadOf(window) == 0) return NoWindow();
  if (!system.Queues().PostMessageW(window, *message, static_cast<WPARAM>(*wParam),
                                    static_cast<LPARAM>(*lParam))) {
    return NoWindow();
  }
  return Success();
}

ControlMessage CrossProcessWindows::AnswerKey(const ControlMessage& request) {
  std::optional<KeyPress> key = ParseKey(request.value("key", ""));
  if (!key) return FailureAnswer("no such key", ERROR_INVALID_PARAMETER);
  if (!system.PressKey(*key)) {
    return FailureAnswer("the program did not take the key", ERROR_INVALID_WINDOW_HANDLE);
  }
  return Success();
}

ControlMessage CrossProcessWindows::AnswerDump(const ControlMessage& request) {
  HWND window = WindowIn(request);
  if (window == nullptr) window = system.Windows().GetForegroundWindow();
  std::optional<std::string> dump = system.Dump(window);
  if (!dump) return NoWindow();
  ControlMessage answer = Success();
  answer["dump"] = *dump;
  return answer;
}

ControlMessage CrossProcessWindows::AnswerPicture(const ControlMessage& request) {
  HWND window = WindowIn(request);
  std::optional<ScreenImage> image = window == nullptr ? system.DrawScreen() : system.Draw(window);
  if (!image) return NoWindow();
  std::vector<std::uint8_t> png = EncodePng(*image);
  ControlMessage answer = Success();
  answer["png"] =
      EncodeBase64(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  return answer;
}

}  // namespace corv::device
