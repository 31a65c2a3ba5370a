// CrossProcessWindows: one process's window system joined to the other processes of
// its device. It keeps the process's entry of the window registry (WindowRegistry)
// up to date from the first top-level window on, serves the process's window socket
// (the others' messages, foreground requests, keys, dumps and pictures for its
// windows), and reaches the other processes' windows for the window manager
// (RemoteWindows).
//
// Only messages whose arguments mean the same in every process cross: values, and
// the texts of WM_SETTEXT and WM_GETTEXT, which are carried across; a message that
// carries a pointer of the sender's memory is refused (ERROR_INVALID_PARAMETER)
// rather than handed to a window that would read another process's address.
//
// Thread-safe. The socket's requests are answered on threads of their own; what
// must run on a window's thread is handed to it as a sent call.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "device/system/control/ControlServer.h"
#include "device/system/control/HostRequests.h"
#include "device/system/files/DeviceRoot.h"
#include "device/system/peers/WindowRegistry.h"
#include "device/system/window/RemoteWindows.h"

namespace corv::device {

class WindowSystem;
class Journal;

class CrossProcessWindows final : public RemoteWindows, public HostRequestHandler {
 public:
  // The journal, when given, records the peers refused on the window socket.
  CrossProcessWindows(WindowSystem& system, DeviceRoot root, std::string processName,
                      Journal* journal = nullptr);
  ~CrossProcessWindows() override;

  // Tells the registry how the process's top-level windows stand now; the process
  // registers with its first one.
  void TopLevelsChanged(bool cameForward);
  // Stops answering the other processes and waits for the answers under way.
  void Stop();

  std::optional<Found> Find(LPCWSTR className, LPCWSTR windowName) override;
  std::uint64_t OwnOrder() override { return order; }
  bool IsWindow(HWND window) override;
  std::optional<std::u16string> ClassName(HWND window) override;
  std::optional<LRESULT> Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              DWORD& error) override;
  bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD& error) override;
  bool SetForeground(HWND window) override;

  // The requests of the other processes, in PeerRequests.cpp.
  ControlMessage HandleRequest(const ControlMessage& request) override;

 private:
  ControlMessage AnswerSend(const ControlMessage& request);
  ControlMessage AnswerPost(const ControlMessage& request);
  ControlMessage AnswerKey(const ControlMessage& request);
  ControlMessage AnswerDump(const ControlMessage& request);
  ControlMessage AnswerPicture(const ControlMessage& request);

  WindowSystem& system;
  DeviceRoot root;
  std::string processName;
  Journal* journal;
  std::mutex mutex;
  std::unique_ptr<WindowRegistration> registration;
  std::unique_ptr<ControlServer> server;
  // Registering failed once; the process then stays out of the registry.
  bool unregistrable = false;
  std::atomic<std::uint64_t> order = 0;
  std::atomic<bool> stopping = false;
};

}  // namespace corv::device
