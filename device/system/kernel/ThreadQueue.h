// ThreadQueue: the message queue of one thread: posted messages in order, the quit
// flag, the thread's timers and the calls posted to it. A message is taken in the
// platform's order: posted messages first, then WM_QUIT, then WM_TIMER of a timer that
// is due. WM_TIMER is made when it is taken, so a timer has at most one pending.
// Posting is safe from any thread; taking, timers and calls belong to the owning
// thread. Once closed (its thread has ended) it refuses posts, and what it still
// holds is destroyed with it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/MessageQueue.h"

namespace corv::device {

class ThreadQueue {
 public:
  // Which messages a Get or Peek takes: a window (null for all, (HWND)-1 for thread
  // messages only) and a message range (0..0 for all).
  struct Filter {
    HWND window = nullptr;
    UINT min = 0;
    UINT max = 0;
    bool Matches(const MSG& message) const;
  };

  // Queues a message; false once the queue is closed.
  bool Post(const MSG& message);
  // Queues a call under its id with the message that delivers it; false once closed.
  bool PostCall(const MSG& message, std::uint64_t callId, std::function<void()> call);
  void PostQuit(int exitCode);
  // Takes the next message that the filter matches, leaving it queued unless remove.
  bool Peek(MSG& message, const Filter& filter, bool remove);
  // Waits for the next message that the filter matches and takes it.
  void Get(MSG& message, const Filter& filter);
  // True while the owning thread waits in Get and nothing is queued for it: it has
  // done what it had to do for now.
  bool WaitsIdle();

  // The platform's SetTimer and KillTimer on this queue; SetTimer gives the timer's
  // id, KillTimer whether there was such a timer.
  UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT elapse, TIMERPROC proc);
  bool KillTimer(HWND window, UINT_PTR timerId);
  // True when the timer exists with that procedure: a WM_TIMER whose procedure the
  // thread never set is not called.
  bool HasTimer(HWND window, UINT_PTR timerId, TIMERPROC proc);

  // The call posted under the id, taken out of the queue; empty when there is none.
  std::function<void()> TakeCall(std::uint64_t callId);

  // Refuses posts from now on and gives back the calls not yet run, for the caller
  // to destroy outside any lock.
  std::unordered_map<std::uint64_t, std::function<void()>> Close();

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    HWND window;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    Clock::time_point due;
  };

  bool TakeLocked(MSG& message, const Filter& filter, bool remove);
  std::optional<Clock::time_point> NextDueLocked(const Filter& filter) const;
  Timer* FindTimerLocked(HWND window, UINT_PTR timerId);

  std::mutex mutex;
  std::condition_variable posted;
  std::deque<MSG> messages;
  bool quit = false;
  int quitCode = 0;
  bool closed = false;
  bool waitingInGet = false;
  std::vector<Timer> timers;
  UINT_PTR lastTimerId = 0;
  std::unordered_map<std::uint64_t, std::function<void()>> calls;
};

}  // namespace corv::device
