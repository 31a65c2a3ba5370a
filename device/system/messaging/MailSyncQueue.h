// MailSyncQueue: the send/receive requests waiting for the device's mail transport,
// kept in DIR/messaging.db so that a request made while the device is down is run
// when it comes up. Requests of one account run in the order they were made.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/files/DeviceRoot.h"
#include "device/system/sqlite/Sqlite.h"

namespace corv::device {

struct MailSyncRequest {
  std::int64_t id = 0;
  std::u16string account;
  std::uint32_t flags = 0;
};

class CORV_SYSTEM_API MailSyncQueue {
 public:
  explicit MailSyncQueue(const DeviceRoot& root);

  Result<void> Add(std::u16string_view account, std::uint32_t flags);
  // Every request, oldest first.
  Result<std::vector<MailSyncRequest>> Pending();
  // Removes a request once it has been run.
  Result<void> Remove(std::int64_t id);
  Result<std::int64_t> Count();

 private:
  Result<SqliteDatabase*> Database();

  const DeviceRoot& root;
  std::mutex mutex;
  SqliteDatabase database;
};

}  // namespace corv::device
