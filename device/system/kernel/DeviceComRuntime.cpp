/*
 * Counts entries per thread, in a counter that all instances share; surplus exits leave it at
 * zero.
 */
#include "device/system/kernel/DeviceComRuntime.h"

namespace corv::device {
namespace {

thread_local int entries = 0;

}  // namespace

HRESULT DeviceComRuntime::CoInitializeEx(void*, DWORD) { return entries++ == 0 ? S_OK : S_FALSE; }

void DeviceComRuntime::CoUninitialize() {
  if (entries > 0) --entries;
}

}  // namespace corv::device
