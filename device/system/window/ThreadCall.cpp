/*
 * Names the calling thread by the kernel's own thread id.
 */
#include "device/system/window/ThreadCall.h"

#include <unistd.h>

namespace corv::device {

DWORD CurrentThreadId() { return static_cast<DWORD>(::gettid()); }

}  // namespace corv::device
