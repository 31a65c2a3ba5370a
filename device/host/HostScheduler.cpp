#include "device/host/HostScheduler.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "base/FileTimeTicks.h"
#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "device/system/kernel/DeviceKernel.h"
#include "device/system/services/DeviceScheduler.h"

namespace corv::host {
namespace {

// Even with nothing due, the schedule is looked at again this often, so that a
// change that reached no one is picked up.
constexpr std::int64_t kLongestSleepMs = 60000;

}  // namespace

HostScheduler::HostScheduler(device::Device& device)
    : device(device), worker([this] { return FireDue(); }) {}

HostScheduler::~HostScheduler() { Stop(); }

void HostScheduler::Start() { worker.Start(); }

void HostScheduler::Stop() { worker.Stop(); }

void HostScheduler::Wake() { worker.Wake(); }

std::chrono::milliseconds HostScheduler::FireDue() {
  if (auto due = device.Scheduler().TakeDue(device.Clock().NowLocalTicks())) {
    for (const auto& start : *due) {
      std::u16string commandLine = names::kScheduledCommandLine;
      PROCESS_INFORMATION process;
      // A program that is not there any more is passed over, as the phone does.
      if (device.Kernel().CreateProcessW(start.path.c_str(), commandLine.data(), nullptr, nullptr,
                                         FALSE, 0, nullptr, nullptr, nullptr, &process)) {
        // Nothing waits for the program: its handles close at once, the thread's first.
        KernelHandle program = OwnHandle(device.Kernel(), process.hProcess);
        KernelHandle thread = OwnHandle(device.Kernel(), process.hThread);
      }
    }
  }
  std::int64_t sleepMs = kLongestSleepMs;
  if (auto pending = device.Scheduler().Pending(); pending && !pending->empty()) {
    std::int64_t untilDue =
        (pending->front().localTicks - device.Clock().NowLocalTicks()) / kTicksPerMillisecond;
    sleepMs = std::clamp<std::int64_t>(untilDue + 1, 0, kLongestSleepMs);
  }
  return std::chrono::milliseconds(sleepMs);
}

}  // namespace corv::host
