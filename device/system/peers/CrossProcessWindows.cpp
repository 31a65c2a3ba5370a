// The registration of the process's windows, and the other processes' windows as
// the window manager reaches them; the answers to the others are in
// PeerRequests.cpp.
#include "device/system/peers/CrossProcessWindows.h"

#include <unistd.h>

#include "device/system/peers/MessageCrossing.h"
#include "device/system/peers/WindowPeerClient.h"
#include "device/system/peers/WindowProtocol.h"
#include "device/system/window/DeviceWindowManager.h"
#include "device/system/window/WindowSystem.h"
#include "platform/ErrorCodes.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

// How long a question that needs no window's answer (is it a window, bring it
// forward, post this) may take another process.
constexpr std::chrono::seconds kQuestionLimit{10};
// Once an answer to a sent message begins to arrive, the rest follows at once.
constexpr std::chrono::seconds kAnswerLimit{10};

bool Matches(const std::u16string& value, LPCWSTR wanted) {
  return wanted == nullptr || EqualsIgnoreCase(value, WideView(wanted));
}

bool Succeeded(const Result<ControlMessage>& answer) {
  return answer && window_protocol::Succeeded(*answer);
}

// The error an answer of failure names; a process that gave none has no such window.
DWORD ErrorOf(const Result<ControlMessage>& answer) {
  return answer ? window_protocol::FailureCodeOr(*answer, ERROR_INVALID_WINDOW_HANDLE)
                : static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE);
}

Result<ControlMessage> AskAbout(const DeviceRoot& root, std::string_view op, HWND window,
                                std::chrono::milliseconds limit) {
  return AskWindowProcess(root, ProcessOfWindow(window),
                          window_protocol::ToJson(window_protocol::WindowQuestion{op, window}),
                          limit);
}

}  // namespace

CrossProcessWindows::CrossProcessWindows(WindowSystem& system, DeviceRoot root,
                                         std::string processName, Journal* journal)
    : system(system),
      root(std::move(root)),
      processName(std::move(processName)),
      journal(journal) {}

CrossProcessWindows::~CrossProcessWindows() { Stop(); }

void CrossProcessWindows::Stop() {
  stopping = true;
  std::unique_ptr<ControlServer> stopped;
  {
    std::lock_guard lock(mutex);
    stopped = std::move(server);
  }
  // Outside the lock: the answers under way may change the top-level windows.
  if (stopped != nullptr) stopped->Stop();
  std::lock_guard lock(mutex);
  registration.reset();
}

void CrossProcessWindows::TopLevelsChanged(bool cameForward) {
  if (cameForward) order = NextForegroundOrder();
  std::lock_guard lock(mutex);
  if (stopping || unregistrable) return;
  RegisteredProcess entry;
  entry.process = ::getpid();
  entry.name = processName;
  entry.windows = system.Windows().TopLevelWindows(&entry.foreground);
  entry.order = order;
  if (registration == nullptr) {
    if (entry.windows.empty()) return;
    // The socket is there before the entry that names the process.
    Result<std::unique_ptr<WindowRegistration>> opened = WindowRegistration::Open(root);
    if (!opened) {
      unregistrable = true;
      return;
    }
    server = std::make_unique<ControlServer>(WindowSocketPath(root, ::getpid()), *this, journal);
    if (!server->Start()) {
      server.reset();
      unregistrable = true;
      return;
    }
    registration = std::move(*opened);
  }
  registration->Write(entry);
}

std::optional<RemoteWindows::Found> CrossProcessWindows::Find(LPCWSTR className,
                                                              LPCWSTR windowName) {
  for (const RegisteredProcess& process : ReadWindowRegistry(root)) {
    if (process.process == ::getpid()) continue;
    for (const TopLevelWindow& window : process.windows) {
      if (Matches(window.className, className) && Matches(window.title, windowName)) {
        return Found{window.window, process.order};
      }
    }
  }
  return std::nullopt;
}

bool CrossProcessWindows::IsWindow(HWND window) {
  return Succeeded(AskAbout(root, window_protocol::kIsWindow, window, kQuestionLimit));
}

std::optional<std::u16string> CrossProcessWindows::ClassName(HWND window) {
  Result<ControlMessage> answer =
      AskAbout(root, window_protocol::kClassName, window, kQuestionLimit);
  if (!Succeeded(answer)) return std::nullopt;
  return ToUtf16(window_protocol::ClassAnswerFrom(*answer).className);
}

std::optional<LRESULT> CrossProcessWindows::Send(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam, DWORD& error) {
  MessageCrossing crossing = CrossingOf(message);
  if (crossing == MessageCrossing::Refused) {
    error = ERROR_INVALID_PARAMETER;
    return std::nullopt;
  }
  window_protocol::MessageRequest request{.op = window_protocol::kSend,
                                          .window = window,
                                          .message = message,
                                          .wParam = static_cast<std::uint64_t>(wParam),
                                          .lParam = static_cast<std::int64_t>(lParam)};
  if (crossing == MessageCrossing::TextToReceiver) {
    request.text = ToUtf8(WideView(reinterpret_cast<LPCWSTR>(lParam)));
  }
  // The window's answer may take as long as its procedure does; meanwhile this
  // thread answers what is sent to it.
  Result<ControlMessage> answer =
      AskWindowProcess(root, ProcessOfWindow(window), window_protocol::ToJson(request),
                       kAnswerLimit, &system.Sent());
  if (!Succeeded(answer)) {
    error = ErrorOf(answer);
    return std::nullopt;
  }
  window_protocol::SendAnswer sent = window_protocol::SendAnswerFrom(*answer);
  if (crossing == MessageCrossing::TextToSender) {
    if (wParam == 0 || lParam == 0) return 0;
    std::u16string text = ToUtf16(sent.text.value_or(std::string()));
    return static_cast<LRESULT>(CopyTruncated(text, reinterpret_cast<LPWSTR>(lParam), wParam));
  }
  return static_cast<LRESULT>(sent.result);
}

bool CrossProcessWindows::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                               DWORD& error) {
  if (CrossingOf(message) != MessageCrossing::Values) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  window_protocol::MessageRequest request{.op = window_protocol::kPost,
                                          .window = window,
                                          .message = message,
                                          .wParam = static_cast<std::uint64_t>(wParam),
                                          .lParam = static_cast<std::int64_t>(lParam)};
  Result<ControlMessage> answer = AskWindowProcess(
      root, ProcessOfWindow(window), window_protocol::ToJson(request), kQuestionLimit);
  if (Succeeded(answer)) return true;
  error = ErrorOf(answer);
  return false;
}

bool CrossProcessWindows::SetForeground(HWND window) {
  return Succeeded(AskAbout(root, window_protocol::kForeground, window, kQuestionLimit));
}

}  // namespace corv::device
