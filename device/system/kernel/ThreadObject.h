// ThreadObject: the handle side of a thread started by the kernel: signalled once
// the thread's routine has returned, with its exit code. The thread holds the object
// too, so it may outlive every handle and the kernel that started it.
#pragma once

#include <condition_variable>
#include <mutex>

#include "device/system/kernel/KernelObject.h"
#include "platform/Kernel.h"

namespace corv::device {

class ThreadObject final : public TaskObject {
 public:
  DWORD Wait(const Deadline& deadline) override;
  DWORD ExitCode() override;
  // Called by the thread as its last act: records the code and wakes the waiters.
  void Finish(DWORD exitCode);

 private:
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  DWORD code = STILL_ACTIVE;
};

}  // namespace corv::device
