// DeviceMessaging: the messaging calls of any process of the device that are not
// methods of messaging objects.
#pragma once

#include "device/system/Export.h"
#include "device/system/HostRequests.h"
#include "device/system/Journal.h"
#include "device/system/MailSyncQueue.h"
#include "platform/Messaging.h"

namespace corv::device {

class CORV_SYSTEM_API DeviceMessaging final : public Messaging {
 public:
  DeviceMessaging(Journal& journal, MailSyncQueue& syncQueue, HostRequests& host);

  // Journals the request, keeps it for the mail transport and wakes the running
  // device's transport.
  HRESULT MailSyncMessages(LPCWSTR account, DWORD flags) override;

 private:
  Journal& journal;
  MailSyncQueue& syncQueue;
  HostRequests& host;
};

}  // namespace corv::device
