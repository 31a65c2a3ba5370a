/*
 * Finds a window through the registry and then asks the process that owns it for a dump, a picture
 * or a key press. The registry is only read at the start, so the process or window found may be
 * gone by the time it is asked; that comes back as an error. Dumps and pictures share one way of
 * asking, while a key press asks by itself because a missing answer can mean success there.
 */
#include "device/system/peers/ScreenRequests.h"

#include "device/system/peers/WindowPeerClient.h"
#include "device/system/peers/WindowProtocol.h"
#include "device/system/peers/WindowRegistry.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

// A dump or a picture is read on the window's thread within its patience; a key
// may lead to a dialog's whole work.
constexpr std::chrono::seconds kReadLimit{15};
constexpr std::chrono::seconds kKeyLimit{60};

std::string NoWindow(const DeviceRoot& root) {
  return "no program shows a window on the device at " + root.Root().string();
}

// Joins two kinds of failure into one error: no usable answer from the process, and an answer
// whose "ok" is false. After it, callers can read the fields of the answer directly.
Result<ControlMessage> Ask(const DeviceRoot& root, const ShownWindow& shown, ControlMessage request,
                           std::chrono::milliseconds limit) {
  Result<ControlMessage> answer = AskWindowProcess(root, shown.process, request, limit);
  if (!answer) return answer;
  if (!window_protocol::Succeeded(*answer)) {
    return Error{"the program with the window did not answer: " +
                 window_protocol::FailureText(*answer)};
  }
  return answer;
}

}  // namespace

Result<ShownWindow> FindShownWindow(const DeviceRoot& root,
                                    const std::optional<std::u16string>& title) {
  for (const RegisteredProcess& process : ReadWindowRegistry(root)) {
    if (!title) {
      // Entries without a foreground window are passed over, so the first process that has one
      // wins.
      if (process.foreground != nullptr) return ShownWindow{process.process, process.foreground};
      continue;
    }
    for (const TopLevelWindow& window : process.windows) {
      // Hidden windows and those that cannot be activated do not count, even when their title
      // matches.
      if (window.shown && window.activatable && EqualsIgnoreCase(window.title, *title)) {
        return ShownWindow{process.process, window.window};
      }
    }
  }
  if (title) return Error{"no program shows a window titled \"" + ToUtf8(*title) + "\""};
  return Error{NoWindow(root)};
}

Result<std::string> DumpShownWindow(const DeviceRoot& root, const ShownWindow& shown) {
  Result<ControlMessage> answer = Ask(
      root, shown,
      window_protocol::ToJson(window_protocol::ViewRequest{window_protocol::kDump, shown.window}),
      kReadLimit);
  if (!answer) return Error{answer.ErrorMessage()};
  return window_protocol::DumpAnswerFrom(*answer).dump;
}

Result<std::vector<std::uint8_t>> ShownWindowPng(const DeviceRoot& root, const ShownWindow& shown,
                                                 bool wholeScreen) {
  // The null handle is left out of the request, and the process answers with its whole screen.
  window_protocol::ViewRequest request{window_protocol::kPicture,
                                       wholeScreen ? nullptr : shown.window};
  Result<ControlMessage> answer = Ask(root, shown, window_protocol::ToJson(request), kReadLimit);
  if (!answer) return Error{answer.ErrorMessage()};
  return window_protocol::PictureAnswerFrom(*answer).png;
}

Result<void> PressDeviceKey(const DeviceRoot& root, const std::string& key) {
  Result<ShownWindow> shown = FindShownWindow(root, std::nullopt);
  if (!shown) return Error{shown.ErrorMessage()};
  // Asked without the helper above, which would turn a lost connection and a refusal into the same
  // kind of error; the next test needs to tell them apart.
  Result<ControlMessage> answer = AskWindowProcess(
      root, shown->process, window_protocol::ToJson(window_protocol::KeyRequest{key}), kKeyLimit);
  // A key that ends the program may end it before its answer is written: the key
  // was handled.
  if (!answer && !ReadRegisteredProcess(root, shown->process)) return {};
  // The process is still registered, so the key may not have been handled, for instance when the
  // 60 seconds ran out.
  if (!answer) return Error{answer.ErrorMessage()};
  if (!window_protocol::Succeeded(*answer)) {
    return Error{"the program in front did not take " + key + ": " +
                 window_protocol::FailureText(*answer)};
  }
  return {};
}

}  // namespace corv::device
