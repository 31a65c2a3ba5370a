// DeviceMessageQueue: the thread message queues of the process, one per thread, GUI
// or not. A thread's queue is made on its first use, or by the kernel's CreateThread
// before the thread runs, and is removed when the thread ends. Besides the platform's
// calls it carries the device's own ways into a thread's loop: PostCall runs a
// function on a thread when its loop dispatches it, and the window system plugs in a
// dispatcher for window messages and a resolver from window to thread. All calls are
// safe from any thread; each acts on the calling thread's queue unless it names
// another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "device/system/Export.h"
#include "platform/MessageQueue.h"

namespace corv::device {

class QueueRegistry;

class CORV_SYSTEM_API DeviceMessageQueue final : public MessageQueue {
 public:
  // The message that delivers a PostCall, in the range the platform gives to
  // registered messages; nobody may post it by number.
  static constexpr UINT kCallMessage = 0xC0DE;

  // Delivers a message that names a window to the window's procedure.
  using WindowDispatcher = std::function<LRESULT(const MSG&)>;
  // The thread that owns a window; 0 for a window that does not exist.
  using WindowResolver = std::function<DWORD(HWND)>;
  // Posts a message for a window of another process of the device; none when the
  // handle names no such window.
  using WindowForwarder = std::function<std::optional<BOOL>(HWND, UINT, WPARAM, LPARAM)>;

  // Holds the calling thread's queue from now until the lease ends, so the kernel can
  // make a thread's queue before its routine runs and remove it before the thread
  // counts as ended.
  class CORV_SYSTEM_API QueueLease {
   public:
    QueueLease() = default;
    QueueLease(QueueLease&&) noexcept = default;
    QueueLease& operator=(QueueLease&&) noexcept;
    QueueLease(const QueueLease&) = delete;
    QueueLease& operator=(const QueueLease&) = delete;
    ~QueueLease();
    // Removes the queue now.
    void Reset();

   private:
    friend class DeviceMessageQueue;
    QueueLease(std::weak_ptr<QueueRegistry> registry, DWORD threadId);
    std::weak_ptr<QueueRegistry> registry;
    DWORD threadId = 0;
  };

  DeviceMessageQueue();
  ~DeviceMessageQueue() override;
  DeviceMessageQueue(const DeviceMessageQueue&) = delete;
  DeviceMessageQueue& operator=(const DeviceMessageQueue&) = delete;

  BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) override;
  BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax,
                    UINT removeFlags) override;
  // No keyboard translation happens here yet: always FALSE.
  BOOL TranslateMessage(const MSG* message) override;
  // Runs a PostCall, a timer's procedure (only one that the thread set for that
  // timer), or hands a window's message to the window dispatcher; other thread
  // messages give 0.
  LRESULT DispatchMessageW(const MSG* message) override;
  BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) override;
  // A window's message goes to the thread that the resolver names, or to another
  // process through the forwarder; for a window neither knows, FALSE with
  // ERROR_INVALID_HANDLE.
  BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostQuitMessage(int exitCode) override;
  // Timers belong to the calling thread's queue, window timers as well.
  UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT elapse, TIMERPROC proc) override;
  BOOL KillTimer(HWND window, UINT_PTR timerId) override;

  // Runs call on the thread when its loop gets and dispatches the call's message;
  // false when the thread has no queue. A call never delivered is destroyed with the
  // queue, on the thread that removes it.
  bool PostCall(DWORD threadId, std::function<void()> call);
  // Queues a window's message on a thread known to own the window, without asking
  // the resolver; for parts of the device that remember which thread opened them.
  BOOL PostToThread(DWORD threadId, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Post(threadId, window, message, wParam, lParam);
  }
  void SetWindowDispatcher(WindowDispatcher dispatcher);
  void SetWindowResolver(WindowResolver resolver);
  void SetWindowForwarder(WindowForwarder forwarder);

  // The calling thread's queue, made now if it has none, held by the lease.
  QueueLease AttachCurrentThread();
  // Makes the calling thread's queue now if it has none; it lives as long as the
  // thread. For parts of the device that will post to the thread later.
  void EnsureQueueOfCurrentThread();
  // True while the thread has its queue: it has not ended.
  bool HasQueue(DWORD threadId) const;
  // The threads of the process that have a queue.
  std::vector<DWORD> ThreadsWithQueues() const;
  // True when the thread waits in GetMessageW with nothing queued for it, or has
  // ended: a thread that was started to serve its queue has settled into its loop.
  bool IsSettled(DWORD threadId) const;

 private:
  BOOL Post(DWORD threadId, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::shared_ptr<QueueRegistry> registry;
  std::atomic<std::uint64_t> lastCallId{0};
  std::mutex hooksMutex;
  WindowDispatcher windowDispatcher;
  WindowResolver windowResolver;
  WindowForwarder windowForwarder;
};

}  // namespace corv::device
