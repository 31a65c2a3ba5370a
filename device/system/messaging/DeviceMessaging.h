// DeviceMessaging: the device's messaging library for one process: logons to the
// message stores of DIR/messaging.db, the buffers it hands out, send/receive
// requests for the running device's mail transport, and the switch of the device's
// Messaging application to a folder. The stores are opened on the first logon (or
// the first use by the device itself) and shared by every object of the process.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/control/HostRequests.h"
#include "device/system/files/DeviceRoot.h"
#include "device/system/files/Journal.h"
#include "device/system/messaging/MailSyncQueue.h"
#include "platform/Messaging.h"

namespace corv::device {

class DeviceMessageQueue;
class MessagingCore;
class SqliteMessageStores;

class CORV_SYSTEM_API DeviceMessaging final : public Messaging {
 public:
  DeviceMessaging(const DeviceRoot& root, Journal& journal, MailSyncQueue& syncQueue,
                  HostRequests& host, DeviceMessageQueue& queues);
  // Ends the process's notification watcher; objects still held stop receiving.
  ~DeviceMessaging() override;

  HRESULT MAPIInitialize(LPVOID init) override;
  void MAPIUninitialize() override;
  // MAPI_E_LOGON_FAILED when the device has no message stores.
  HRESULT MAPILogonEx(ULONG_PTR uiParam, LPWSTR profileName, LPWSTR password, FLAGS flags,
                      IMAPISession** session) override;
  ULONG MAPIFreeBuffer(LPVOID buffer) override;
  void FreeProws(LPSRowSet rows) override;
  // Journals the request, keeps it for the mail transport and wakes the running
  // device's transport.
  HRESULT MailSyncMessages(LPCWSTR account, DWORD flags) override;
  // Journals MailSwitchToFolder with the folder's identifier in hexadecimal; an
  // identifier that names no folder gives MAPI_E_NOT_FOUND.
  HRESULT MailSwitchToFolder(LPENTRYID folder, ULONG cbFolder) override;

  // The stores, for the device's own parts (transports, command line).
  Result<SqliteMessageStores*> Stores();

 private:
  Result<std::shared_ptr<MessagingCore>> Core();

  const DeviceRoot& root;
  Journal& journal;
  MailSyncQueue& syncQueue;
  HostRequests& host;
  DeviceMessageQueue& queues;
  std::atomic<int> initializations{0};
  std::mutex coreMutex;
  std::shared_ptr<MessagingCore> core;
};

}  // namespace corv::device
