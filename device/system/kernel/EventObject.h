// EventObject: an event with manual or automatic reset. Its state is one word in
// shared memory that waiters sleep on with a futex: for a named event the memory is
// the name's ".state" file mapped by every process that has it open, so SetEvent in
// one process wakes the waiters of all; an unnamed event's memory is its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "device/system/kernel/KernelObject.h"
#include "device/system/kernel/NameClaim.h"
#include "device/system/kernel/SharedMemory.h"

namespace corv::device {

class EventObject final : public KernelObject {
 public:
  // The shared state, at the start of the memory.
  struct State {
    std::atomic<std::uint32_t> signalled;
    std::atomic<std::uint32_t> manualReset;
  };
  static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

  // Writes a new event's state into memory of at least sizeof(State) bytes.
  static void Initialise(void* memory, bool manualReset, bool initialState);

  // An event over initialised state; a named event keeps its claim on the name.
  EventObject(SharedMemory memory, std::optional<NameClaim> claim);

  // Signalled: WAIT_OBJECT_0, and an automatic-reset event is reset by the one waiter
  // that it releases.
  DWORD Wait(const Deadline& deadline) override;
  void Set();
  void Reset();

 private:
  std::optional<NameClaim> claim;
  SharedMemory memory;
  State* state;
};

}  // namespace corv::device
