#include "device/host/HostScheduler.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "base/FileTimeTicks.h"
#include "base/SystemNames.h"
#include "device/system/DeviceKernel.h"
#include "device/system/DeviceScheduler.h"

namespace corv::host {
namespace {

// Even with nothing due, the schedule is looked at again this often, so that a
// change that reached no one is picked up.
constexpr std::int64_t kLongestSleepMs = 60000;

}  // namespace

HostScheduler::HostScheduler(device::Device& device) : device(device) {}

HostScheduler::~HostScheduler() { Stop(); }

void HostScheduler::Start() { thread = std::thread([this] { Run(); }); }

void HostScheduler::Stop() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  if (thread.joinable()) thread.join();
}

void HostScheduler::Wake() {
  {
    std::lock_guard lock(mutex);
    woken = true;
  }
  changed.notify_all();
}

void HostScheduler::FireDue() {
  auto due = device.Scheduler().TakeDue(device.Clock().NowLocalTicks());
  if (!due) return;
  for (const auto& start : *due) {
    std::u16string commandLine = names::kScheduledCommandLine;
    PROCESS_INFORMATION process;
    // A program that is not there any more is passed over, as the phone does.
    if (device.Kernel().CreateProcessW(start.path.c_str(), commandLine.data(), nullptr, nullptr,
                                       FALSE, 0, nullptr, nullptr, nullptr, &process)) {
      device.Kernel().CloseHandle(process.hThread);
      device.Kernel().CloseHandle(process.hProcess);
    }
  }
}

void HostScheduler::Run() {
  std::unique_lock lock(mutex);
  while (!stopping) {
    lock.unlock();
    FireDue();
    std::int64_t sleepMs = kLongestSleepMs;
    if (auto pending = device.Scheduler().Pending(); pending && !pending->empty()) {
      std::int64_t untilDue = (pending->front().localTicks - device.Clock().NowLocalTicks()) /
                              kTicksPerMillisecond;
      sleepMs = std::clamp<std::int64_t>(untilDue + 1, 0, kLongestSleepMs);
    }
    lock.lock();
    changed.wait_for(lock, std::chrono::milliseconds(sleepMs), [this] { return woken || stopping; });
    woken = false;
  }
}

}  // namespace corv::host
