// IgnoringUser: the phone's user, who ignores every notification the viewer shows as
// it comes, with the phone's keys through the device's command line: "Ignore" on the
// left soft key, or in its pop-up menu while more than one is pending; and, asked to,
// ignores all that is pending with "Ignore all". One thread of its own presses every
// key, so that no two presses cross; stopped and joined by the destructor.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include "support/TempDevice.h"

namespace corv::soak {

class IgnoringUser {
 public:
  explicit IgnoringUser(const test::TempDevice& device);
  ~IgnoringUser();
  IgnoringUser(const IgnoringUser&) = delete;
  IgnoringUser& operator=(const IgnoringUser&) = delete;

  // The notifications ignored from the pop-up so far (the last one of a run is
  // ignored by the soft key itself).
  std::size_t IgnoredFromMenu() const { return ignored.load(); }
  // The user ignores all that is pending and the viewer closes; gives whether it did
  // within the time limit.
  bool IgnoreAll();

 private:
  void Run(const std::stop_token& stop);

  const test::TempDevice& device;
  std::atomic<std::size_t> ignored{0};
  // IgnoreAll asks, the thread answers.
  std::atomic<bool> ignoreAllAsked{false};
  std::atomic<int> ignoreAllAnswer{0};
  std::jthread thread;
};

}  // namespace corv::soak
