#include "device/system/kernel/EventObject.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <new>

namespace corv::device {
namespace {

// The futex calls are not private: the word may be mapped by other processes.
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* timeout) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, expected, timeout,
            nullptr, 0);
}

void FutexWakeAll(std::atomic<std::uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr,
            nullptr, 0);
}

}  // namespace

void EventObject::Initialise(void* memory, bool manualReset, bool initialState) {
  auto* state = new (memory) State{};
  state->manualReset.store(manualReset ? 1 : 0);
  state->signalled.store(initialState ? 1 : 0);
}

EventObject::EventObject(SharedMemory memory, std::optional<NameClaim> claim)
    : claim(std::move(claim)),
      memory(std::move(memory)),
      state(static_cast<State*>(this->memory.Data())) {}

DWORD EventObject::Wait(const Deadline& deadline) {
  while (true) {
    if (state->manualReset.load() != 0) {
      if (state->signalled.load() != 0) return WAIT_OBJECT_0;
    } else {
      std::uint32_t set = 1;
      if (state->signalled.compare_exchange_strong(set, 0)) return WAIT_OBJECT_0;
    }
    if (deadline.IsInfinite()) {
      FutexWait(state->signalled, 0, nullptr);
      continue;
    }
    auto left = deadline.Remaining();
    if (left.count() == 0) return WAIT_TIMEOUT;
    timespec timeout{static_cast<time_t>(left.count() / 1000),
                     static_cast<long>(left.count() % 1000) * 1000000L};
    // Every wake-up, early or late, goes round the loop and looks at the word again.
    FutexWait(state->signalled, 0, &timeout);
  }
}

void EventObject::Set() {
  state->signalled.store(1);
  // All waiters wake: of those an automatic-reset event lets through, one wins the
  // exchange and the others sleep again; waking only one could pick a waiter that is
  // just timing out and leave the others asleep on a set event.
  FutexWakeAll(state->signalled);
}

void EventObject::Reset() { state->signalled.store(0); }

}  // namespace corv::device
