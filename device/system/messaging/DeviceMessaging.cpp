/*
 * Carries one process's messaging calls to a MessagingCore that is opened on first need and then
 * shared. Logons and folder switches obtain it through Core, which works under coreMutex; sync
 * requests bypass it and go to the queue and the host. A logon succeeds only while the count kept
 * by MAPIInitialize and MAPIUninitialize is above zero.
 */
#include "device/system/messaging/DeviceMessaging.h"

#include "device/system/messaging/EntryId.h"
#include "device/system/messaging/MapiAllocation.h"
#include "device/system/messaging/MapiSession.h"
#include "device/system/messaging/MessagingCore.h"
#include "platform/ErrorCodes.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {

DeviceMessaging::DeviceMessaging(const DeviceRoot& root, Journal& journal, MailSyncQueue& syncQueue,
                                 HostRequests& host, DeviceMessageQueue& queues)
    : root(root), journal(journal), syncQueue(syncQueue), host(host), queues(queues) {}

DeviceMessaging::~DeviceMessaging() {
  std::lock_guard lock(coreMutex);
  // The core is shared, so releasing this reference need not destroy it; the watcher is therefore
  // stopped explicitly.
  if (core) core->Watcher().Stop();
}

Result<std::shared_ptr<MessagingCore>> DeviceMessaging::Core() {
  std::lock_guard lock(coreMutex);
  if (!core) {
    auto opened = MessagingCore::Open(root, queues);
    // A failed open leaves core null, so the next call tries again.
    if (!opened) return Error{opened.ErrorMessage()};
    core = std::move(*opened);
  }
  return core;
}

Result<SqliteMessageStores*> DeviceMessaging::Stores() {
  auto opened = Core();
  if (!opened) return Error{opened.ErrorMessage()};
  // The pointer outlives the local reference because the core member keeps the stores alive until
  // this object is destroyed.
  return &(*opened)->Stores();
}

HRESULT DeviceMessaging::MAPIInitialize(LPVOID) {
  ++initializations;
  return S_OK;
}

void DeviceMessaging::MAPIUninitialize() {
  int count = initializations.load();
  // A failed exchange reloads count, so the test against zero is repeated; a surplus call at 0
  // leaves 0, not -1.
  while (count > 0 && !initializations.compare_exchange_weak(count, count - 1)) {
  }
}

HRESULT DeviceMessaging::MAPILogonEx(ULONG_PTR, LPWSTR, LPWSTR, FLAGS, IMAPISession** session) {
  if (session == nullptr) return MAPI_E_INVALID_PARAMETER;
  *session = nullptr;
  if (initializations.load() <= 0) return MAPI_E_NOT_INITIALIZED;
  auto opened = Core();
  if (!opened) return MAPI_E_LOGON_FAILED;
  *session = new MapiSession(*opened);
  return S_OK;
}

ULONG DeviceMessaging::MAPIFreeBuffer(LPVOID buffer) {
  return FreeMapiBuffer(buffer) ? S_OK : static_cast<ULONG>(MAPI_E_INVALID_PARAMETER);
}

void DeviceMessaging::FreeProws(LPSRowSet rows) { FreeRows(rows); }

HRESULT DeviceMessaging::MailSyncMessages(LPCWSTR account, DWORD flags) {
  if (account == nullptr) return E_INVALIDARG;
  std::u16string_view name = WideView(account);
  journal.Write("MailSyncMessages", {{"account", ToUtf8(name)}, {"flags", flags}});
  // Queued before the poke, so the request is already there when the transport wakes.
  if (!syncQueue.Add(name, flags)) return E_FAIL;
  host.Poke("mail");
  return S_OK;
}

HRESULT DeviceMessaging::MailSwitchToFolder(LPENTRYID folder, ULONG cbFolder) {
  auto opened = Core();
  if (!opened) return MAPI_E_CALL_FAILED;
  StoredObject found;
  if (HRESULT result = (*opened)->Find(cbFolder, folder, found); FAILED(result)) return result;
  if (found.type != MAPI_FOLDER) return MAPI_E_NOT_FOUND;
  journal.Write("MailSwitchToFolder", {{"folder", HexText(EntryIdBytes(cbFolder, folder))}});
  return S_OK;
}

}  // namespace corv::device
