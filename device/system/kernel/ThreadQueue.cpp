/*
 * Holds one thread's posted messages, pending quit, timers and stored calls under a single mutex.
 * Peek and Get both go through TakeLocked, which offers a matching message first, then a pending
 * quit, then a due timer. Timer ticks are built at the moment they are taken and are not stored
 * among the messages. Posts, a quit and SetTimer notify a thread waiting in Get, which then looks
 * again. After Close, Post and PostCall refuse new entries.
 */
#include "device/system/kernel/ThreadQueue.h"

#include <algorithm>

#include "device/system/clock/DeviceClock.h"

namespace corv::device {
namespace {

// The platform keeps timer periods within these bounds.
constexpr UINT kShortestElapse = 10;
constexpr UINT kLongestElapse = 0x7FFFFFFF;

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(~std::uintptr_t{0});

}  // namespace

bool ThreadQueue::Filter::Matches(const MSG& message) const {
  if (window == kThreadMessagesOnly) {
    if (message.hwnd != nullptr) return false;
  } else if (window != nullptr && message.hwnd != window) {
    return false;
  }
  // 0 and 0 let every message number through. With min 5 and max 3, numbers from 5 up and from 3
  // down match, and only 4 is refused.
  if (min == 0 && max == 0) return true;
  // A reversed range takes everything outside it, as the platform does.
  if (min > max) return message.message >= min || message.message <= max;
  return message.message >= min && message.message <= max;
}

bool ThreadQueue::Post(const MSG& message) {
  std::lock_guard lock(mutex);
  if (closed) return false;
  messages.push_back(message);
  posted.notify_all();
  return true;
}

bool ThreadQueue::PostCall(const MSG& message, std::uint64_t callId, std::function<void()> call) {
  std::lock_guard lock(mutex);
  if (closed) return false;
  // Stored under the same lock as its message, so whoever takes the message can already find the
  // call by callId.
  calls.emplace(callId, std::move(call));
  messages.push_back(message);
  posted.notify_all();
  return true;
}

void ThreadQueue::PostQuit(int exitCode) {
  std::lock_guard lock(mutex);
  quit = true;
  quitCode = exitCode;
  posted.notify_all();
}

bool ThreadQueue::Peek(MSG& message, const Filter& filter, bool remove) {
  std::lock_guard lock(mutex);
  return TakeLocked(message, filter, remove);
}

void ThreadQueue::Get(MSG& message, const Filter& filter) {
  std::unique_lock lock(mutex);
  // Each wake tries the take again: it may be spurious, come from a message the filter refuses, or
  // mark a timer's due time.
  while (!TakeLocked(message, filter, true)) {
    waitingInGet = true;
    if (auto due = NextDueLocked(filter)) {
      posted.wait_until(lock, *due);
    } else {
      posted.wait(lock);
    }
  }
  waitingInGet = false;
}

bool ThreadQueue::WaitsIdle() {
  std::lock_guard lock(mutex);
  // A posted message or quit makes this false at once, even before the thread in Get has woken to
  // clear waitingInGet.
  return waitingInGet && messages.empty() && !quit;
}

bool ThreadQueue::TakeLocked(MSG& message, const Filter& filter, bool remove) {
  auto found = std::find_if(messages.begin(), messages.end(),
                            [&](const MSG& candidate) { return filter.Matches(candidate); });
  if (found != messages.end()) {
    message = *found;
    if (remove) messages.erase(found);
    return true;
  }
  // WM_QUIT comes whatever the filter, once no matching message is left.
  if (quit) {
    message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0, DeviceClock::TickCount(), {}};
    if (remove) quit = false;
    return true;
  }
  Clock::time_point now = Clock::now();
  for (Timer& timer : timers) {
    MSG tick{timer.window,
             WM_TIMER,
             timer.id,
             reinterpret_cast<LPARAM>(timer.proc),
             DeviceClock::TickCount(),
             {}};
    if (timer.due > now || !filter.Matches(tick)) continue;
    message = tick;
    // The next period counts from now, not from the old due time: a 10 ms timer taken 35 ms late
    // gives one tick, not four. A peek without removal leaves the timer due.
    if (remove) timer.due = now + std::chrono::milliseconds(timer.elapse);
    return true;
  }
  return false;
}

std::optional<ThreadQueue::Clock::time_point> ThreadQueue::NextDueLocked(
    const Filter& filter) const {
  std::optional<Clock::time_point> next;
  for (const Timer& timer : timers) {
    MSG tick{timer.window, WM_TIMER, timer.id, 0, 0, {}};
    if (!filter.Matches(tick)) continue;
    if (!next || timer.due < *next) next = timer.due;
  }
  return next;
}

ThreadQueue::Timer* ThreadQueue::FindTimerLocked(HWND window, UINT_PTR timerId) {
  auto found = std::find_if(timers.begin(), timers.end(), [&](const Timer& timer) {
    return timer.window == window && timer.id == timerId;
  });
  return found == timers.end() ? nullptr : &*found;
}

UINT_PTR ThreadQueue::SetTimer(HWND window, UINT_PTR timerId, UINT elapse, TIMERPROC proc) {
  elapse = std::clamp(elapse, kShortestElapse, kLongestElapse);
  Clock::time_point due = Clock::now() + std::chrono::milliseconds(elapse);
  std::lock_guard lock(mutex);
  // A window timer is known by its window and id; a thread timer by an id the queue
  // gave out, and any other id asks for a new timer.
  if (Timer* existing = FindTimerLocked(window, timerId);
      existing != nullptr && (window != nullptr || timerId != 0)) {
    existing->elapse = elapse;
    existing->proc = proc;
    existing->due = due;
  } else {
    if (window == nullptr) {
      do {
        // Zero is skipped when the counter wraps, since SetTimer reads id 0 without a window as a
        // request for a new timer.
        if (++lastTimerId == 0) lastTimerId = 1;
      } while (FindTimerLocked(nullptr, lastTimerId) != nullptr);
      timerId = lastTimerId;
    }
    timers.push_back(Timer{window, timerId, elapse, proc, due});
  }
  // A thread already waiting in Get must work out its nearest due time anew.
  posted.notify_all();
  // A window timer may have id 0: it is stored as 0, but 1 is returned so that the result is not
  // zero.
  return timerId != 0 ? timerId : 1;
}

bool ThreadQueue::KillTimer(HWND window, UINT_PTR timerId) {
  std::lock_guard lock(mutex);
  return std::erase_if(timers, [&](const Timer& timer) {
           return timer.window == window && timer.id == timerId;
         }) > 0;
}

bool ThreadQueue::HasTimer(HWND window, UINT_PTR timerId, TIMERPROC proc) {
  std::lock_guard lock(mutex);
  Timer* timer = FindTimerLocked(window, timerId);
  return timer != nullptr && timer->proc == proc;
}

// Hands each call out once; a second take, or one after Close, gives an empty function.
std::function<void()> ThreadQueue::TakeCall(std::uint64_t callId) {
  std::lock_guard lock(mutex);
  auto found = calls.find(callId);
  if (found == calls.end()) return {};
  std::function<void()> call = std::move(found->second);
  calls.erase(found);
  return call;
}

std::unordered_map<std::uint64_t, std::function<void()>> ThreadQueue::Close() {
  std::lock_guard lock(mutex);
  closed = true;
  messages.clear();
  timers.clear();
  // The calls leave with the caller, so their destructors run outside this queue's mutex.
  return std::exchange(calls, {});
}

}  // namespace corv::device
