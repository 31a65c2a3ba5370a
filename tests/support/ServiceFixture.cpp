/*
 * Prepares the surroundings of the mail service on a temporary device and reads back what it did.
 * The constructor creates the settings key and keeps it open for the setters. Watchers are built
 * by hand and given notifications by a direct call, so a test needs no subscription for them.
 * Results come from the journal, debug texts included, and from the notification database, which
 * is opened anew for each reading.
 */
#include "support/ServiceFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>

#include "settings/SettingsKey.h"
#include "support/Corvdevice.h"

namespace corv::test {

// The base class is built first, so device exists when the service context and the registry key
// are made from it. The check is an EXPECT because ASSERT_EQ cannot be used in a constructor; the
// test goes on after a failure.
ServiceFixture::ServiceFixture()
    : MessagingFixture({u"Work", u"Home"}),
      service{device->GetPlatform(), kServiceLibrary},
      settingsKey(device->Registry()) {
  EXPECT_EQ(settingsKey.CreateKey(HKEY_CURRENT_USER, settings::kKeyPath, nullptr, 0,
                                  settings::kAccess, nullptr, nullptr),
            ERROR_SUCCESS);
}

void ServiceFixture::SetSetting(const char16_t* name, DWORD value) {
  ASSERT_EQ(settingsKey.WriteDword(name, value), ERROR_SUCCESS);
}

void ServiceFixture::SetSetting(const char16_t* name, const char16_t* text) {
  ASSERT_EQ(settingsKey.WriteText(name, text), ERROR_SUCCESS);
}

void ServiceFixture::RemoveSettingsKey() {
  // The key is closed before it is deleted, so the setters have no open key to write to
  // afterwards.
  settingsKey.CloseKey();
  ASSERT_EQ(device->Registry().RegDeleteKeyW(HKEY_CURRENT_USER, settings::kKeyPath), ERROR_SUCCESS);
}

void ServiceFixture::InstallViewer() { InstallOnDevice(temp, "corv_kernel_probe", kViewerPath); }

std::unique_ptr<StoreWatcher> ServiceFixture::Watcher(const std::u16string& store, bool autoSend,
                                                      const ServiceContext* context) {
  // A null context selects the fixture's own service.
  auto watcher = std::make_unique<StoreWatcher>(context != nullptr ? *context : service);
  watcher->accountName = store;
  watcher->store = OpenStore(store);
  watcher->logon = Session();
  watcher->autoSend = autoSend;
  return watcher;
}

void ServiceFixture::Notify(StoreWatcher& watcher, ULONG event, const device::StoredObject& message,
                            const device::StoredObject& folder, ULONG objectType) {
  // The notification holds non-const pointers, so the ids are copied into locals, which stay alive
  // until OnNotify returns.
  device::EntryId messageId = message.entryId;
  device::EntryId folderId = folder.entryId;
  NOTIFICATION notification;
  notification.ulEventType = event;
  OBJECT_NOTIFICATION& object = notification.info.obj;
  object.ulObjType = objectType;
  object.cbEntryID = static_cast<ULONG>(messageId.size());
  object.lpEntryID = reinterpret_cast<LPENTRYID>(messageId.data());
  object.cbParentID = static_cast<ULONG>(folderId.size());
  object.lpParentID = reinterpret_cast<LPENTRYID>(folderId.data());
  // The 1 is the number of notifications behind the pointer.
  EXPECT_EQ(watcher.OnNotify(1, &notification), static_cast<ULONG>(S_OK));
}

device::StoredObject ServiceFixture::AddMessageWith(
    const device::StoredObject& folder, const std::vector<device::Property>& properties) {
  auto made = Stores().CreateMessage(folder.id, properties);
  EXPECT_TRUE(made) << made.ErrorMessage();
  // A failed creation is recorded, and the caller goes on with a default-constructed object.
  return made ? *made : device::StoredObject{};
}

std::vector<std::string> ServiceFixture::Traces() const {
  std::vector<std::string> texts;
  for (const auto& event : temp.Events("Debug")) {
    // Programs started on the device can write to the same journal; their texts are left out.
    if (event["process"] == "corv_tests") texts.push_back(event["text"]);
  }
  return texts;
}

std::vector<std::string> ServiceFixture::Synced() const {
  std::vector<std::string> accounts;
  for (const auto& event : temp.Events("MailSyncMessages")) {
    // A request with other flags fails the test, but its account is still listed.
    EXPECT_EQ(event["flags"], 9);
    accounts.push_back(event["account"]);
  }
  return accounts;
}

std::vector<std::string> ServiceFixture::EventsAmong(const std::vector<std::string>& names) const {
  std::vector<std::string> seen;
  for (const auto& entry : temp.Journal()) {
    std::string event = entry.value("event", "");
    // Repeats are kept and the order of names plays no part: names {A, B} and a journal of B, C, B
    // give {B, B}.
    if (std::find(names.begin(), names.end(), event) != names.end()) seen.push_back(event);
  }
  return seen;
}

std::vector<NotificationRecord> ServiceFixture::Records() {
  std::vector<NotificationRecord> records;
  std::error_code ignored;
  // A missing volume gives an empty list, not a failure. The error_code form keeps exists from
  // throwing.
  if (!std::filesystem::exists(*temp.Root().ToHostPath(kNotificationVolume), ignored))
    return records;
  NotificationStore store(device->GetPlatform());
  if (!store.MountVolume() || !store.OpenDatabase(nullptr)) return records;
  store.LockStore();
  // The seeks move the position from which ReadCurrent and Property read, and give 0 at the end.
  // The lock is held for the whole walk, so every path out of the loop must reach UnlockStore.
  for (CEOID record = store.SeekFirst(); record != 0; record = store.SeekNext()) {
    if (!store.ReadCurrent()) continue;
    NotificationRecord read;
    // A property the record lacks comes back null, and its field keeps its default value.
    if (const CEPROPVAL* time = store.Property(kArrivalTimeTag))
      read.arrivalTime = time->val.filetime;
    if (const CEPROPVAL* name = store.Property(kAccountNameTag))
      read.accountName = name->val.lpwstr;
    if (const CEPROPVAL* id = store.Property(kEntryIdTag)) {
      // The bytes are copied because the records outlive the local store.
      read.entryId.assign(id->val.blob.lpb, id->val.blob.lpb + id->val.blob.dwCount);
    }
    records.push_back(std::move(read));
  }
  store.UnlockStore();
  return records;
}

std::vector<std::u16string> ServiceFixture::RecordedAccounts() {
  std::vector<std::u16string> accounts;
  for (const NotificationRecord& record : Records()) accounts.push_back(record.accountName);
  return accounts;
}

void ServiceFixture::WaitUntilLooping(const ServiceWorker& worker) {
  std::promise<void> looping;
  auto reached = looping.get_future();
  // The posted call runs on the worker's thread once that thread takes calls from its queue, so
  // the promise being set shows that the loop is running.
  ASSERT_TRUE(device->Queues().PostCall(worker.ThreadId(), [&looping] { looping.set_value(); }));
  ASSERT_EQ(reached.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

std::string InboxLine(ULONG event) {
  // The text takes 21 characters, 8 hex digits and the line end, 31 in all, so 64 bytes hold it
  // for any 32-bit event.
  char line[64];
  std::snprintf(line, sizeof line, "Inbox Notification 0x%08x\r\n", static_cast<unsigned>(event));
  return line;
}

std::vector<std::string> AlertTraces(ULONG event) {
  return {InboxLine(event), "Handling this notification\r\n", "Existing message\r\n",
          "Got message properties\r\n", "Message unread!\r\n"};
}

}  // namespace corv::test
