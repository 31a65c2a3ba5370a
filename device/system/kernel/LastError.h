// The platform's last error: one value per thread, shared by every contract of the
// system library (kernel, message queue, window system), as on the phone.
#pragma once

#include "platform/Types.h"

namespace corv::device {

DWORD ThreadLastError();
void SetThreadLastError(DWORD error);

// Sets the last error and gives result: the failure return of a contract's call.
template <typename T>
T Fail(DWORD error, T result) {
  SetThreadLastError(error);
  return result;
}

}  // namespace corv::device
