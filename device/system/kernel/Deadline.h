// Deadline: the end of a wait given in the platform's milliseconds, where INFINITE
// means no end. Waits measure real elapsed time (the steady clock), never the
// device's settable clock.
#pragma once

#include <chrono>
#include <optional>

#include "platform/Types.h"

namespace corv::device {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  // The moment milliseconds from now; INFINITE gives a deadline that never passes.
  static Deadline After(DWORD milliseconds) {
    if (milliseconds == INFINITE) return Deadline();
    return Deadline(Clock::now() + std::chrono::milliseconds(milliseconds));
  }

  bool IsInfinite() const { return !end.has_value(); }
  // The moment itself; only for a finite deadline.
  Clock::time_point End() const { return *end; }
  // Time left, zero once passed; only for a finite deadline.
  std::chrono::milliseconds Remaining() const {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
  }

 private:
  Deadline() = default;
  explicit Deadline(Clock::time_point end) : end(end) {}
  std::optional<Clock::time_point> end;
};

}  // namespace corv::device
