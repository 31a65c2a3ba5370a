// The programs the device started, so that they end with the device as they do on
// the phone: each start is noted in DIR/run/processes/ with the process's start time
// and its device path, and stopping or restarting the device ends every noted process that still runs
// (the start time tells a program of the device from a later process with the same
// number).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "device/system/DeviceRoot.h"
#include "device/system/Export.h"

namespace corv::device {

CORV_SYSTEM_API void NoteDeviceProcess(const DeviceRoot& root, pid_t pid,
                                       const std::u16string& devicePath);

struct DeviceProcess {
  pid_t pid = 0;
  std::u16string devicePath;
};

// The noted programs that still run, by process number.
CORV_SYSTEM_API std::vector<DeviceProcess> RunningDeviceProcesses(const DeviceRoot& root);

// Asks every noted program that still runs to end (SIGTERM), waits up to grace, ends
// the rest (SIGKILL) and forgets them all.
CORV_SYSTEM_API void EndDeviceProcesses(const DeviceRoot& root,
                                        std::chrono::milliseconds grace = std::chrono::seconds(2));

}  // namespace corv::device
