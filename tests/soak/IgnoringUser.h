// IgnoringUser: the phone's user, who ignores every notification the viewer shows as
// it comes, with the phone's keys through the device's command line: "Ignore" on the
// left soft key, or in its pop-up menu while more than one is pending. One thread of
// its own, stopped and joined by the destructor.
#pragma once

#include <atomic>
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

 private:
  void Run(const std::stop_token& stop);

  const test::TempDevice& device;
  std::atomic<std::size_t> ignored{0};
  std::jthread thread;
};

// At the end the user ignores what is left with "Ignore all" and the viewer closes;
// gives whether it did within the time limit.
bool IgnoreAllPending(const test::TempDevice& device, std::chrono::seconds limit);

}  // namespace corv::soak
