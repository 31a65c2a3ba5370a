// HostScheduler: fires the device's pending program starts. One thread wakes when the
// earliest start is due by the device clock, when a start is registered, and when the
// clock is set or advanced; each due start runs its program once with the command
// line "AppRunAtTime". Starts that fell due while the device was down fire at boot.
#pragma once

#include <chrono>

#include "device/host/WorkerThread.h"
#include "device/system/Device.h"

namespace corv::host {

class HostScheduler {
 public:
  explicit HostScheduler(device::Device& device);
  ~HostScheduler();

  void Start();
  void Stop();
  // Something the schedule depends on changed: look again now.
  void Wake();

 private:
  // Fires what is due; gives the time until the next start is due.
  std::chrono::milliseconds FireDue();

  device::Device& device;
  WorkerThread worker;
};

}  // namespace corv::host
