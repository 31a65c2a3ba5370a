/*
 * Routes messages through a registry that holds one queue per thread. Posting finds the target
 * thread's queue and adds to it; that thread's loop takes the message out with GetMessageW or
 * PeekMessageW and passes it to DispatchMessageW, which picks a posted call, a timer procedure or
 * the window dispatcher. The window hooks are shared under hooksMutex and must be set before
 * windows are used: without them PostMessageW fails for a window and dispatching its message gives
 * 0.
 */
#include "device/system/kernel/DeviceMessageQueue.h"

#include <unistd.h>

#include "device/system/clock/DeviceClock.h"
#include "device/system/kernel/LastError.h"
#include "device/system/kernel/QueueRegistry.h"
#include "platform/ErrorCodes.h"

namespace corv::device {
namespace {

DWORD CurrentThreadId() { return static_cast<DWORD>(::gettid()); }

}  // namespace

DeviceMessageQueue::QueueLease::QueueLease(std::weak_ptr<QueueRegistry> registry, DWORD threadId)
    : registry(std::move(registry)), threadId(threadId) {}

DeviceMessageQueue::QueueLease& DeviceMessageQueue::QueueLease::operator=(
    QueueLease&& other) noexcept {
  if (this != &other) {
    // The queue held so far is removed before the other lease is taken over, or nothing would
    // remove it later.
    Reset();
    registry = std::move(other.registry);
    threadId = std::exchange(other.threadId, 0);
  }
  return *this;
}

DeviceMessageQueue::QueueLease::~QueueLease() { Reset(); }

void DeviceMessageQueue::QueueLease::Reset() {
  // The reference is weak, so a lease that outlives the registry finds nothing to remove. Emptying
  // it afterwards, as a move also does, makes a second Reset or the destructor do nothing.
  if (auto alive = registry.lock()) alive->Remove(threadId);
  registry.reset();
}

DeviceMessageQueue::DeviceMessageQueue() : registry(std::make_shared<QueueRegistry>()) {}

DeviceMessageQueue::~DeviceMessageQueue() = default;

DeviceMessageQueue::QueueLease DeviceMessageQueue::AttachCurrentThread() {
  registry->OfCurrentThread();
  return QueueLease(registry, CurrentThreadId());
}

BOOL DeviceMessageQueue::GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  if (message == nullptr) {
    SetThreadLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  registry->OfCurrentThread()->Get(*message, {window, filterMin, filterMax});
  return message->message == WM_QUIT ? 0 : 1;
}

BOOL DeviceMessageQueue::PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax,
                                      UINT removeFlags) {
  if (message == nullptr) {
    SetThreadLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return registry->OfCurrentThread()->Peek(*message, {window, filterMin, filterMax},
                                           (removeFlags & PM_REMOVE) != 0)
             ? TRUE
             : FALSE;
}

BOOL DeviceMessageQueue::TranslateMessage(const MSG*) { return FALSE; }

LRESULT DeviceMessageQueue::DispatchMessageW(const MSG* message) {
  if (message == nullptr) return 0;
  if (message->message == kCallMessage && message->hwnd == nullptr) {
    // wParam carries the id that PostCall gave the call. The function is taken out of the queue,
    // so it runs at most once; a message whose call is gone does nothing.
    std::function<void()> call = registry->OfCurrentThread()->TakeCall(message->wParam);
    if (call) call();
    return 0;
  }
  if (message->message == WM_TIMER && message->lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(message->lParam);
    // lParam is a bare address that whoever posted the message could choose, so it is called only
    // if this thread has a timer with the same window, id and procedure. A timer killed while its
    // message was queued is dropped here too.
    if (registry->OfCurrentThread()->HasTimer(message->hwnd, message->wParam, proc)) {
      proc(message->hwnd, WM_TIMER, message->wParam, message->time);
    }
    return 0;
  }
  if (message->hwnd == nullptr) return 0;
  WindowDispatcher dispatcher;
  {
    // The hook is copied and then called without the lock, because it may post messages or set
    // hooks itself, and hooksMutex is not recursive.
    std::lock_guard lock(hooksMutex);
    dispatcher = windowDispatcher;
  }
  return dispatcher ? dispatcher(*message) : 0;
}

BOOL DeviceMessageQueue::PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  return Post(threadId, nullptr, message, wParam, lParam);
}

BOOL DeviceMessageQueue::PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr) return Post(CurrentThreadId(), nullptr, message, wParam, lParam);
  WindowResolver resolver;
  WindowForwarder forwarder;
  {
    std::lock_guard lock(hooksMutex);
    resolver = windowResolver;
    forwarder = windowForwarder;
  }
  DWORD owner = resolver ? resolver(window) : 0;
  // 0 means that no resolver is set or that it does not know the window. A forwarder's answer is
  // then final, even FALSE; only an empty one leads to the error below.
  if (owner == 0) {
    if (forwarder) {
      if (std::optional<BOOL> posted = forwarder(window, message, wParam, lParam)) return *posted;
    }
    SetThreadLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return Post(owner, window, message, wParam, lParam);
}

void DeviceMessageQueue::EnsureQueueOfCurrentThread() { registry->OfCurrentThread(); }

bool DeviceMessageQueue::HasQueue(DWORD threadId) const {
  return registry->Find(threadId) != nullptr;
}

std::vector<DWORD> DeviceMessageQueue::ThreadsWithQueues() const { return registry->ThreadIds(); }

bool DeviceMessageQueue::IsSettled(DWORD threadId) const {
  auto queue = registry->Find(threadId);
  return queue == nullptr || queue->WaitsIdle();
}

BOOL DeviceMessageQueue::Post(DWORD threadId, HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam) {
  // Refused because DispatchMessageW would read wParam as a call id, and a posted number could run
  // another caller's pending function. PostCall does not pass through here.
  if (message == kCallMessage) {
    SetThreadLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only the calling thread can have its queue made on demand; another thread must already have
  // one, or the post fails with ERROR_INVALID_THREAD_ID.
  std::shared_ptr<ThreadQueue> queue =
      threadId == CurrentThreadId() ? registry->OfCurrentThread() : registry->Find(threadId);
  MSG posted{window, message, wParam, lParam, DeviceClock::TickCount(), {}};
  if (queue == nullptr || !queue->Post(posted)) {
    SetThreadLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

void DeviceMessageQueue::PostQuitMessage(int exitCode) {
  registry->OfCurrentThread()->PostQuit(exitCode);
}

UINT_PTR DeviceMessageQueue::SetTimer(HWND window, UINT_PTR timerId, UINT elapse, TIMERPROC proc) {
  return registry->OfCurrentThread()->SetTimer(window, timerId, elapse, proc);
}

BOOL DeviceMessageQueue::KillTimer(HWND window, UINT_PTR timerId) {
  if (registry->OfCurrentThread()->KillTimer(window, timerId)) return TRUE;
  SetThreadLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

bool DeviceMessageQueue::PostCall(DWORD threadId, std::function<void()> call) {
  std::shared_ptr<ThreadQueue> queue =
      threadId == CurrentThreadId() ? registry->OfCurrentThread() : registry->Find(threadId);
  if (queue == nullptr) return false;
  // Ids come from one atomic counter for all threads: the first call gets 1, its message carries
  // wParam 1, and dispatch takes call 1.
  std::uint64_t callId = ++lastCallId;
  MSG message{nullptr, kCallMessage, static_cast<WPARAM>(callId), 0, DeviceClock::TickCount(), {}};
  return queue->PostCall(message, callId, std::move(call));
}

void DeviceMessageQueue::SetWindowDispatcher(WindowDispatcher dispatcher) {
  std::lock_guard lock(hooksMutex);
  windowDispatcher = std::move(dispatcher);
}

void DeviceMessageQueue::SetWindowResolver(WindowResolver resolver) {
  std::lock_guard lock(hooksMutex);
  windowResolver = std::move(resolver);
}

void DeviceMessageQueue::SetWindowForwarder(WindowForwarder forwarder) {
  std::lock_guard lock(hooksMutex);
  windowForwarder = std::move(forwarder);
}

}  // namespace corv::device
