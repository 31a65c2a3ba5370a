// DeviceScheduler: the device's pending program starts (CeRunAppAtTime), kept in
// DIR/device.db so that they survive reboots. Any process of the device registers a
// start; the running device host fires it when the device clock passes its time.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/system/Export.h"
#include "device/system/clock/DeviceClock.h"
#include "device/system/control/HostRequests.h"
#include "device/system/files/DeviceRoot.h"
#include "device/system/files/Journal.h"
#include "device/system/sqlite/Sqlite.h"
#include "platform/Kernel.h"
#include "platform/Services.h"

namespace corv::device {

struct PendingStart {
  std::u16string path;
  // Local time, in ticks since 1601.
  std::int64_t localTicks = 0;
};

class CORV_SYSTEM_API DeviceScheduler final : public Scheduler {
 public:
  DeviceScheduler(const DeviceRoot& root, Journal& journal, HostRequests& host, Kernel& kernel);

  BOOL CeRunAppAtTime(LPCWSTR applicationName, const SYSTEMTIME* localTime) override;

  // Every pending start, earliest first.
  Result<std::vector<PendingStart>> Pending();
  // Removes and gives the pending starts due at localNow, earliest first, as one step,
  // so that two hosts never fire the same start.
  Result<std::vector<PendingStart>> TakeDue(std::int64_t localNow);

 private:
  Result<SqliteDatabase*> Database();

  const DeviceRoot& root;
  Journal& journal;
  HostRequests& host;
  Kernel& kernel;
  std::mutex mutex;
  SqliteDatabase database;
};

}  // namespace corv::device
