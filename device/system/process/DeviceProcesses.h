// The programs the device started, so that they end with the device as they do on
// the phone: each start is noted in DIR/run/processes/ with the process's start time
// and its device path, and stopping or restarting the device ends every noted process that still
// runs (the start time tells a program of the device from a later process with the same number).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "device/system/Export.h"
#include "device/system/files/DeviceRoot.h"

namespace corv::device {

CORV_SYSTEM_API void NoteDeviceProcess(const DeviceRoot& root, pid_t pid,
                                       const std::u16string& devicePath);

// A noted program of the device that runs.
struct DeviceProcess {
  pid_t pid = 0;
  // Its start time, which tells it from a later process with the same number.
  std::string started;
  // The host file it runs, and the device path it was started by.
  std::filesystem::path program;
  std::u16string devicePath;
};

// The noted programs that still run, by process number.
CORV_SYSTEM_API std::vector<DeviceProcess> RunningDeviceProcesses(const DeviceRoot& root);

// Waits up to limit for the processes to end; gives those that still run.
CORV_SYSTEM_API std::vector<DeviceProcess> WaitForDeviceProcesses(
    std::vector<DeviceProcess> processes, std::chrono::milliseconds limit);

// Asks every noted program that still runs to end (SIGTERM), waits up to grace, ends
// the rest (SIGKILL) and forgets them all.
CORV_SYSTEM_API void EndDeviceProcesses(const DeviceRoot& root,
                                        std::chrono::milliseconds grace = std::chrono::seconds(2));

}  // namespace corv::device
