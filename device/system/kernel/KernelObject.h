// KernelObject: what a handle of the device kernel can name. Every object is
// waitable; handles share an object through shared_ptr, so an object lives while a
// handle names it or a thread waits on it.
#pragma once

#include "device/system/kernel/Deadline.h"
#include "platform/ErrorCodes.h"
#include "platform/Types.h"

namespace corv::device {

class KernelObject {
 public:
  virtual ~KernelObject() = default;

  // Waits until the object is signalled (and, for a mutex, owned by the calling
  // thread) or the deadline passes. Gives WAIT_OBJECT_0, WAIT_ABANDONED,
  // WAIT_TIMEOUT or WAIT_FAILED.
  virtual DWORD Wait(const Deadline& deadline) = 0;
};

// A thread or a process: signalled once it has ended, with an exit code.
class TaskObject : public KernelObject {
 public:
  // STILL_ACTIVE while it runs, then its exit code.
  virtual DWORD ExitCode() = 0;
};

}  // namespace corv::device
