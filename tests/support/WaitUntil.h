// WaitUntil: the tests' one way to wait for something that happens on another
// thread or in another process. The condition is polled, since most of what the
// tests wait for (a journal line, a file, a window) has nothing to wait on; the
// limit turns a wait that never ends into a failed test instead of a hung one.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace corv::test {

// Waits until the condition holds, checking it every interval; false when the limit
// passes first. The condition is checked once more at the limit.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(5),
                      std::chrono::milliseconds interval = std::chrono::milliseconds(1)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace corv::test
