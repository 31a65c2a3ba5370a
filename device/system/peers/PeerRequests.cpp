// The answers of a process to the other processes of its device about its windows.
#include <chrono>

#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/peers/CrossProcessWindows.h"
#include "device/system/peers/MessageCrossing.h"
#include "device/system/peers/WindowProtocol.h"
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

using window_protocol::Success;
using window_protocol::WindowOf;

// For a send or a post, the asking process hands this code on as the error of its own call.
ControlMessage NoWindow() { return FailureAnswer("no such window", ERROR_INVALID_WINDOW_HANDLE); }

}  // namespace

// Picks the answer by the operation's name. The operations tested first read the request
// themselves; the short questions after them share the one handle read here. A request that is not
// an object, or has no text under "op", yields an empty name rather than an exception.
ControlMessage CrossProcessWindows::HandleRequest(const ControlMessage& request) {
  namespace protocol = window_protocol;
  std::string op = protocol::OperationOf(request);
  DeviceWindowManager& windows = system.Windows();
  if (op == protocol::kSend) return AnswerSend(request);
  if (op == protocol::kPost) return AnswerPost(request);
  if (op == protocol::kKey) return AnswerKey(request);
  if (op == protocol::kDump) return AnswerDump(request);
  if (op == protocol::kPicture) return AnswerPicture(request);
  HWND window = WindowOf(request);
  if (op == protocol::kIsWindow) return windows.IsWindow(window) ? Success() : NoWindow();
  if (op == protocol::kClassName) {
    char16_t name[256] = {};
    // A length of 0 is answered as a missing window. Otherwise only the counted characters are
    // sent, not the whole array.
    int length = windows.GetClassNameW(window, name, 256);
    if (length == 0) return NoWindow();
    return protocol::ToJson(
        protocol::ClassAnswer{ToUtf8(std::u16string_view(name, static_cast<std::size_t>(length)))});
  }
  if (op == protocol::kForeground) {
    return windows.SetForegroundWindow(window) ? Success() : NoWindow();
  }
  return FailureAnswer("unknown request \"" + op + "\"", ERROR_INVALID_PARAMETER);
}

// Runs the message on the thread that owns the window and waits here for its result. A text is
// first given a buffer in this process, because the lParam that came with the request is an
// address of the sender's and means nothing here.
ControlMessage CrossProcessWindows::AnswerSend(const ControlMessage& request) {
  DeviceWindowManager& windows = system.Windows();
  std::optional<window_protocol::MessageRequest> sent =
      window_protocol::MessageRequestFrom(request);
  if (!sent) {
    return FailureAnswer("a message needs its number and both arguments", ERROR_INVALID_PARAMETER);
  }
  HWND window = sent->window;
  UINT message = sent->message;
  std::uint64_t wParam = sent->wParam;
  std::int64_t lParam = sent->lParam;
  MessageCrossing crossing = CrossingOf(message);
  // The sender applies the same table before it asks. Deciding again from the number received
  // keeps a foreign address from reaching a window procedure whatever the request says.
  if (crossing == MessageCrossing::Refused) {
    return FailureAnswer("the message carries an address", ERROR_INVALID_PARAMETER);
  }
  DWORD thread = windows.ThreadOf(window);
  if (thread == 0) return NoWindow();
  // The buffer is shared between this function and the call. If the wait below is given up, this
  // function returns while the call may still be queued or running, and the call's own share keeps
  // the text alive until it is done.
  auto text = std::make_shared<std::u16string>(ToUtf16(sent->text.value_or(std::string())));
  std::function<LRESULT()> call;
  if (crossing == MessageCrossing::TextToReceiver) {
    call = [&windows, window, text] {
      return windows.SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text->c_str()));
    };
  } else if (crossing == MessageCrossing::TextToSender) {
    // wParam is the size of the sender's buffer in characters, and it decides how much is
    // allocated here: 20 stays 20, while 100000 becomes 32768.
    std::size_t size = std::min<std::size_t>(wParam, kMaxText);
    call = [&windows, window, text, size] {
      text->assign(size, u'\0');
      // With no room for a character nothing is sent to the window; the result is 0 and the text
      // empty.
      if (size == 0) return LRESULT{0};
      LRESULT copied =
          windows.SendMessageW(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text->data()));
      // The procedure's result is the program's own number, so it is brought into the buffer's
      // range before it becomes a length. With a size of 20, a result of 5 leaves 5 characters, -1
      // leaves none and 50 leaves 20. The sender still gets the result as it was.
      text->resize(
          static_cast<std::size_t>(std::clamp<LRESULT>(copied, 0, static_cast<LRESULT>(size))));
      return copied;
    };
  } else {
    call = [&windows, window, message, wParam, lParam] {
      return windows.SendMessageW(window, message, static_cast<WPARAM>(wParam),
                                  static_cast<LPARAM>(lParam));
    };
  }
  // No future comes back when the call could not be handed to the thread, which may have ended
  // since ThreadOf named it.
  std::optional<std::future<LRESULT>> result = system.Sent().Deliver(thread, std::move(call));
  if (!result) return NoWindow();
  // The window's thread answers in its own time; the process's end stops the wait.
  while (result->wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    // Looked at after each 50 ms without a result. Stop sets the flag before it stops the server
    // and waits for the answers under way, so without this test a procedure that never returns
    // would hold up the end of the process.
    if (stopping) return FailureAnswer("the program is ending", ERROR_INVALID_WINDOW_HANDLE);
  }
  LRESULT answer = 0;
  // get throws a future_error when the call was dropped without a result, as its promise is then
  // broken.
  try {
    answer = result->get();
  } catch (const std::future_error&) {
    return FailureAnswer("the window's thread ended", ERROR_INVALID_WINDOW_HANDLE);
  }
  window_protocol::SendAnswer reply{.result = static_cast<std::int64_t>(answer)};
  // The text is read only after get has returned, when the window's thread has finished writing
  // it.
  if (crossing == MessageCrossing::TextToSender) reply.text = ToUtf8(*text);
  return window_protocol::ToJson(reply);
}

// Puts the message in the window's queue and answers at once: success means that it was queued,
// not that it was handled.
ControlMessage CrossProcessWindows::AnswerPost(const ControlMessage& request) {
  std::optional<window_protocol::MessageRequest> posted =
      window_protocol::MessageRequestFrom(request);
  // WM_SETTEXT and WM_GETTEXT are turned away here too, although they can be sent: nobody waits
  // for a posted message, so no buffer could be kept for its text or brought back.
  if (!posted || CrossingOf(posted->message) != MessageCrossing::Values) {
    return FailureAnswer("only messages of values are posted across", ERROR_INVALID_PARAMETER);
  }
  if (system.Windows().ThreadOf(posted->window) == 0) return NoWindow();
  if (!system.Queues().PostMessageW(posted->window, posted->message,
                                    static_cast<WPARAM>(posted->wParam),
                                    static_cast<LPARAM>(posted->lParam))) {
    return NoWindow();
  }
  return Success();
}

ControlMessage CrossProcessWindows::AnswerKey(const ControlMessage& request) {
  std::optional<window_protocol::KeyRequest> asked = window_protocol::KeyRequestFrom(request);
  // A request without a key and a name that ParseKey does not know both end as an empty key, and
  // get the same answer.
  std::optional<KeyPress> key = asked ? ParseKey(asked->key) : std::nullopt;
  if (!key) return FailureAnswer("no such key", ERROR_INVALID_PARAMETER);
  // The request names no window: the asker has already chosen the process, and the window system
  // here decides where the key goes.
  if (!system.PressKey(*key)) {
    return FailureAnswer("the program did not take the key", ERROR_INVALID_WINDOW_HANDLE);
  }
  return Success();
}

ControlMessage CrossProcessWindows::AnswerDump(const ControlMessage& request) {
  HWND window = WindowOf(request);
  // A request without a window means the one in front in this process.
  if (window == nullptr) window = system.Windows().GetForegroundWindow();
  std::optional<std::string> dump = system.Dump(window);
  if (!dump) return NoWindow();
  return window_protocol::ToJson(window_protocol::DumpAnswer{*dump});
}

ControlMessage CrossProcessWindows::AnswerPicture(const ControlMessage& request) {
  HWND window = WindowOf(request);
  // Here a request without a window means the whole screen, unlike in a dump. WindowOf also gives
  // null for a handle that is not an unsigned number, so such a request gets the screen as well.
  std::optional<ScreenImage> image = window == nullptr ? system.DrawScreen() : system.Draw(window);
  if (!image) return NoWindow();
  return window_protocol::ToJson(window_protocol::PictureAnswer{EncodePng(*image)});
}

}  // namespace corv::device
