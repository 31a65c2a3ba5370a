/*
 * Takes a request to sync a mail account, records it in the journal, queues it and then pokes the
 * host.
 */
#include "device/system/DeviceMessaging.h"

#include "platform/ErrorCodes.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {

DeviceMessaging::DeviceMessaging(Journal& journal, MailSyncQueue& syncQueue, HostRequests& host)
    : journal(journal), syncQueue(syncQueue), host(host) {}

HRESULT DeviceMessaging::MailSyncMessages(LPCWSTR account, DWORD flags) {
  if (account == nullptr) return E_INVALIDARG;
  std::u16string_view name = WideView(account);
  journal.Write("MailSyncMessages", {{"account", ToUtf8(name)}, {"flags", flags}});
  // Queued before the poke, so the request is already there when the host reacts; if queueing
  // fails, no poke is sent.
  if (!syncQueue.Add(name, flags)) return E_FAIL;
  host.Poke("mail");
  return S_OK;
}

}  // namespace corv::device
