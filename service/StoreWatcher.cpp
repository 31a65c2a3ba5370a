/*
 * Turns each batch of store notifications into three possible actions: sending outgoing mail,
 * fetching marked messages and raising the new-mail alert. OnNotify tests the stop setting once
 * per batch, then Handle filters each entry by event, folder and account kind before one of the
 * event methods acts on it. The mail store path reopens the message to read its properties, while
 * the ActiveSync path works on identifiers alone and keeps pendingEntryId between calls. Both
 * store and logon must be set beforehand, or no notification has an effect.
 */
#include "service/StoreWatcher.h"

#include <cstdio>
#include <new>

#include "base/SystemNames.h"
#include "messaging/MessageStores.h"
#include "messaging/MessagingBuffers.h"
#include "messaging/PropertyReads.h"
#include "platform/Kernel.h"
#include "platform/Locale.h"
#include "service/NewMailAlert.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "text/Utf.h"

namespace corv {
namespace {

// Unsent, or sent by the user: mail that is on its way out.
constexpr ULONG kOutgoingFlags = MSGFLAG_UNSENT | MSGFLAG_FROMME;
// Status bits of a message to be fetched from the server, among them the mark for
// download.
constexpr ULONG kDownloadStatus = 0x01601000;

bool IsBinary(const SPropValue& value) { return PROP_TYPE(value.ulPropTag) == PT_BINARY; }
bool IsLong(const SPropValue& value) { return PROP_TYPE(value.ulPropTag) == PT_LONG; }

}  // namespace

// The span borrows the caller's memory, so whoever keeps the identifier longer must copy it, as
// HandleActiveSyncEvent does.
std::span<const std::uint8_t> BytesOf(ULONG size, const ENTRYID* id) {
  if (id == nullptr) return {};
  return {reinterpret_cast<const std::uint8_t*>(id), size};
}

StoreWatcher::StoreWatcher(const ServiceContext& service) : service(service) {}

// Members go in reverse order of declaration, so without this body pendingEntryId would be gone
// before the store is released.
StoreWatcher::~StoreWatcher() {
  // A store still subscribed ends its subscription when it goes, and hands this sink
  // back then; that must happen while the watcher is whole.
  store.Reset();
}

HRESULT StoreWatcher::QueryInterface(REFIID, void** object) {
  if (object != nullptr) *object = nullptr;
  return E_NOINTERFACE;
}

ULONG StoreWatcher::OnNotify(ULONG count, LPNOTIFICATION notifications) {
  try {
    SettingsRegistry settingsKey(*service.platform.registry);
    // A settings key that cannot be opened stops nothing here: auto send does not need it, and
    // Handle opens it again for the rest.
    if (settingsKey.OpenSettingsKey() == ERROR_SUCCESS) {
      DWORD disable = 0;
      settingsKey.ReadDword(settings::kDisable, &disable);
      if (disable != 0) return S_OK;
    }
    for (ULONG i = 0; notifications != nullptr && i < count; ++i) Handle(notifications[i]);
  } catch (const std::bad_alloc&) {
    // Out of memory: the rest of the batch is passed over, as any failing step is.
  }
  return S_OK;
}

void StoreWatcher::Handle(const NOTIFICATION& notification) {
  const ULONG event = notification.ulEventType;
  const OBJECT_NOTIFICATION& object = notification.info.obj;
  // One matching bit is enough here, but the later tests compare for equality. Deleted and copied
  // therefore pass this line and still lead to no action.
  if ((event & kHandledEvents) == 0 || object.ulObjType != MAPI_MESSAGE || !store) return;

  Messaging& messaging = *service.platform.messaging;
  // The values come back in the order of the tags, and inbox and outbox refer into this buffer, so
  // it must outlive them. A property the store lacks has an error type, hence the IsBinary tests.
  auto storeValues =
      ReadProperties(messaging, *store, {PR_CE_IPM_INBOX_ENTRYID, PR_IPM_OUTBOX_ENTRYID});
  if (!storeValues) return;  // the store is gone or cannot tell its folders
  const SPropValue& inbox = storeValues.Get()[0];
  const SPropValue& outbox = storeValues.Get()[1];

  // Stands before the settings are read because neither of them governs auto send: with both at 0
  // the mail is still sent.
  if (autoSend && IsBinary(outbox) && event == fnevObjectMoved &&
      SameEntry(object.cbParentID, object.lpParentID, outbox.Value.bin.cb, outbox.Value.bin.lpb)) {
    SendIfOutgoing(object);
  }

  SettingsRegistry settingsKey(*service.platform.registry);
  if (settingsKey.OpenSettingsKey() != ERROR_SUCCESS) return;
  DWORD autoDownload = 0;
  DWORD alerts = 0;
  settingsKey.ReadDword(settings::kAutoDownload, &autoDownload);
  settingsKey.ReadDword(settings::kShowNotification, &alerts);
  if (autoDownload == 0 && alerts == 0) return;

  // The parent is the folder the message lies in now, so a move out of the inbox is turned away.
  if (!IsBinary(inbox) ||
      !SameEntry(object.cbParentID, object.lpParentID, inbox.Value.bin.cb, inbox.Value.bin.lpb)) {
    return;
  }
  char line[64];
  std::snprintf(line, sizeof line, "Inbox Notification %#.8x\r\n", static_cast<unsigned>(event));
  Trace(ToUtf16(line).c_str());

  const bool activeSync = IsActiveSyncAccount(service.platform.locale, accountName.c_str());
  // Outside ActiveSync a change can only lead to a download, so it is dropped when autoDownload is
  // 0.
  const bool handled = activeSync ? event == fnevObjectCreated || event == fnevObjectModified
                                  : event == fnevObjectMoved || event == fnevObjectCreated ||
                                        (event == fnevObjectModified && autoDownload != 0);
  if (!handled) return;
  Trace(u"Handling this notification\r\n");
  if (activeSync) {
    if (alerts != 0) HandleActiveSyncEvent(event, object);
  } else {
    HandleMailStoreEvent(event, object, autoDownload, alerts);
  }
}

void StoreWatcher::SendIfOutgoing(const OBJECT_NOTIFICATION& object) {
  ComPtr<IUnknown> opened;
  ComPtr<IMessage> message;
  if (FAILED(store->OpenEntry(object.cbEntryID, object.lpEntryID, nullptr, MAPI_BEST_ACCESS,
                              nullptr, opened.Receive())) ||
      FAILED(opened.As(IID_IMessage, message))) {
    return;
  }
  auto values = ReadProperties(*service.platform.messaging, *message, {PR_MESSAGE_FLAGS});
  if (!values) return;
  const SPropValue& flags = values.Get()[0];
  // The type is tested first because an error value in the union must not be read as flags; either
  // outgoing flag is enough.
  if (IsLong(flags) && (flags.Value.ul & kOutgoingFlags) != 0) {
    service.platform.messaging->MailSyncMessages(accountName.c_str(), names::kSyncFlags);
  }
}

// One event does at most one thing here: the alert needs a move or a creation, the download a
// change.
void StoreWatcher::HandleMailStoreEvent(ULONG event, const OBJECT_NOTIFICATION& object,
                                        DWORD autoDownload, DWORD alerts) {
  ComPtr<IUnknown> opened;
  ComPtr<IMessage> message;
  if (FAILED(store->OpenEntry(object.cbEntryID, object.lpEntryID, nullptr, MAPI_BEST_ACCESS,
                              nullptr, opened.Receive())) ||
      FAILED(opened.As(IID_IMessage, message))) {
    return;
  }
  Trace(u"Existing message\r\n");
  auto values =
      ReadProperties(*service.platform.messaging, *message, {PR_MESSAGE_FLAGS, PR_MSG_STATUS});
  if (!values) return;
  Trace(u"Got message properties\r\n");
  const SPropValue& flags = values.Get()[0];
  const SPropValue& status = values.Get()[1];
  if (alerts != 0 && (event == fnevObjectMoved || event == fnevObjectCreated) && IsLong(flags) &&
      (flags.Value.ul & MSGFLAG_READ) == 0) {
    Trace(u"Message unread!\r\n");
    RaiseNewMailAlert(*this, object.cbEntryID, object.lpEntryID);
  }
  if (autoDownload != 0 && event == fnevObjectModified && IsLong(status) &&
      (status.Value.ul & kDownloadStatus) != 0) {
    service.platform.messaging->MailSyncMessages(accountName.c_str(), names::kSyncFlags);
  }
}

// Only the newest creation is remembered. After create A, create B, a change of A is silent, the
// first change of B raises the alert, and later changes of B are silent again.
void StoreWatcher::HandleActiveSyncEvent(ULONG event, const OBJECT_NOTIFICATION& object) {
  // The store creates a message first and fills it in with its first change, so that
  // change of the newest creation is what is announced; the read flag is not asked.
  if (event == fnevObjectCreated) {
    pendingEntryId.reset();
    try {
      std::span<const std::uint8_t> created = BytesOf(object.cbEntryID, object.lpEntryID);
      pendingEntryId.emplace(created.begin(), created.end());
    } catch (const std::bad_alloc&) {
      // Caught here and not in OnNotify, so that a failed copy costs this one alert and not the
      // rest of the batch.
      pendingEntryId.reset();
    }
  } else if (event == fnevObjectModified && pendingEntryId &&
             SameEntry(object.cbEntryID, object.lpEntryID,
                       static_cast<ULONG>(pendingEntryId->size()), pendingEntryId->data())) {
    RaiseNewMailAlert(*this, object.cbEntryID, object.lpEntryID);
    pendingEntryId.reset();
  }
}

// Identifiers of one object can differ in their bytes, so the session compares them; a missing
// session or a failed comparison counts as different.
bool StoreWatcher::SameEntry(ULONG size1, const void* id1, ULONG size2, const void* id2) const {
  if (logon == nullptr) return false;
  ULONG result = 0;
  HRESULT compared =
      logon->CompareEntryIDs(size1, static_cast<LPENTRYID>(const_cast<void*>(id1)), size2,
                             static_cast<LPENTRYID>(const_cast<void*>(id2)), 0, &result);
  return compared == S_OK && result == 1;
}

void StoreWatcher::Trace(const char16_t* text) const {
  service.platform.kernel->OutputDebugStringW(text);
}

}  // namespace corv
