/*
 * Keeps one error value per thread, zero until set, so no locking is needed.
 */
#include "device/system/kernel/LastError.h"

namespace corv::device {
namespace {

thread_local DWORD lastError = 0;

}  // namespace

DWORD ThreadLastError() { return lastError; }
void SetThreadLastError(DWORD error) { lastError = error; }

}  // namespace corv::device
