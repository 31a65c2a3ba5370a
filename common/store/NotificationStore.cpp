/*
 * Keeps the notification queue in a Windows CE property database, whose volume has to be mounted
 * before the database is created or opened. A reader takes the lock, seeks to a record, reads it
 * into the object's one buffer and picks properties out of it, so a new read replaces the results
 * of the one before. Without an open database, seeks, reads, writes and deletes give 0 or false
 * and do not call the database.
 */
#include "store/NotificationStore.h"

#include "base/SystemNames.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "text/WideText.h"

namespace corv {

NotificationStore::NotificationStore(const Platform& platform)
    : platform(platform),
      volume(CEGUID{}, MountedVolumeTraits{platform.propertyDatabase}),
      database(nullptr, KernelHandleTraits{platform.kernel}),
      readBuffer(nullptr, RecordBufferTraits{platform.propertyDatabase}),
      mutex(nullptr, KernelHandleTraits{platform.kernel}) {}

NotificationStore::~NotificationStore() {
  // The database closes before its volume is unmounted.
  CloseDatabase();
}

bool NotificationStore::MountVolume() {
  // A mounted volume is unmounted first; a failed mount leaves the invalid identifier.
  PropertyDatabase& databases = *platform.propertyDatabase;
  if (!databases.CeMountDBVol(volume.Receive(), kNotificationVolume, OPEN_ALWAYS)) {
    volume.Release();
    return false;
  }
  return true;
}

bool NotificationStore::IsVolumeValid() const { return volume.IsValid(); }

void NotificationStore::UnmountVolume() { volume.Reset(CEGUID{}); }

bool NotificationStore::CreateDatabase() {
  CEDBASEINFO info;
  info.dwFlags = CEDB_VALIDNAME | CEDB_VALIDTYPE | CEDB_VALIDSORTSPEC;
  CopyTruncated(kNotificationDatabase, info.szDbaseName, CEDB_MAXDBASENAMELEN);
  info.dwDbaseType = kNotificationDatabaseType;
  info.wNumSortOrder = 1;
  // This order puts the newest record first, on which SeekFirst and SeekNext rely; OpenDatabase
  // selects it by naming the same tag.
  info.rgSortSpecs[0] = SORTORDERSPEC{kArrivalTimeTag, CEDB_SORT_DESCENDING};
  CEGUID mounted = volume.Get();
  return platform.propertyDatabase->CeCreateDatabaseEx(&mounted, &info) != 0;
}

bool NotificationStore::OpenDatabase(HWND changeWindow) {
  CloseDatabase();
  // CeOpenDatabaseEx opens by name only when the identifier is 0, and it stores the identifier it
  // found here, so one left from an earlier open must be cleared.
  databaseId = 0;
  changeRequest = CENOTIFYREQUEST{};
  const CENOTIFYREQUEST* request = nullptr;
  if (changeWindow != nullptr) {
    changeRequest.hwnd = changeWindow;
    changeRequest.dwFlags = CEDB_EXNOTIFICATION;
    request = &changeRequest;
  }
  CEGUID mounted = volume.Get();
  // The flags lack CEDB_AUTOINCREMENT, so a read does not move the position and SeekNext takes the
  // step itself.
  database.Reset(platform.propertyDatabase->CeOpenDatabaseEx(
      &mounted, &databaseId, kNotificationDatabase, kArrivalTimeTag, 0, request));
  return IsOpen();
}

void NotificationStore::CloseDatabase() {
  database.Reset();
  currentRecord = 0;
}

bool NotificationStore::IsOpen() const { return database.IsValid(); }

void NotificationStore::LockStore() {
  if (!mutex)
    mutex.Reset(platform.kernel->CreateMutexW(nullptr, FALSE, names::kNotificationStoreMutex));
  if (mutex) platform.kernel->WaitForSingleObject(mutex.Get(), INFINITE);
}

void NotificationStore::UnlockStore() {
  if (mutex) platform.kernel->ReleaseMutex(mutex.Get());
}

void NotificationStore::CloseMutex() { mutex.Reset(); }

CEOID NotificationStore::SeekFirst() { return Seek(CEDB_SEEK_BEGINNING, 0); }

CEOID NotificationStore::SeekNext() { return Seek(CEDB_SEEK_CURRENT, 1); }

CEOID NotificationStore::Seek(DWORD seekType, DWORD value) {
  PropertyDatabase& databases = *platform.propertyDatabase;
  currentRecord = IsOpen() ? databases.CeSeekDatabase(database.Get(), seekType, value, nullptr) : 0;
  return currentRecord;
}

bool NotificationStore::ReadCurrent(std::span<const CEPROPID> tags) {
  // Cleared first, so that after a failed read Property finds nothing rather than values of an
  // earlier record.
  readCount = 0;
  if (!IsOpen()) return false;
  WORD count = static_cast<WORD>(tags.size());
  // CEDB_ALLOWREALLOC lets the call grow and move the buffer, so buffer and size are passed in
  // place and serve the next read too. count goes in as the number of tags and comes back as the
  // number of properties.
  CEOID read = platform.propertyDatabase->CeReadRecordPropsEx(
      database.Get(), CEDB_ALLOWREALLOC, &count, tags.empty() ? nullptr : tags.data(),
      readBuffer.InPlace(), &readBufferSize, nullptr);
  if (read == 0) return false;
  readCount = count;
  return true;
}

// The result, and any text or blob it points to, lies in the read buffer and lasts only until the
// next ReadCurrent or FreeReadBuffer.
const CEPROPVAL* NotificationStore::Property(CEPROPID tag) const {
  const auto* values = reinterpret_cast<const CEPROPVAL*>(readBuffer.Get());
  for (WORD i = 0; i < readCount; ++i) {
    // A requested property that the record lacks can still have an entry, marked
    // CEDB_PROPNOTFOUND.
    if (values[i].propid == tag && (values[i].wFlags & CEDB_PROPNOTFOUND) == 0) return &values[i];
  }
  return nullptr;
}

void NotificationStore::FreeReadBuffer() {
  readBuffer.Reset();
  readBufferSize = 0;
  readCount = 0;
}

CEOID NotificationStore::AppendRecord(const NotificationRecord& record) {
  if (!IsOpen()) return 0;
  CEPROPVAL values[3];
  values[0].propid = kArrivalTimeTag;
  values[0].val.filetime = record.arrivalTime;
  values[1].propid = kAccountNameTag;
  values[1].val.lpwstr = const_cast<LPWSTR>(record.accountName.c_str());
  values[2].propid = kEntryIdTag;
  values[2].val.blob.dwCount = static_cast<DWORD>(record.entryId.size());
  values[2].val.blob.lpb = const_cast<BYTE*>(record.entryId.data());
  return platform.propertyDatabase->CeWriteRecordProps(database.Get(), 0, 3, values);
}

bool NotificationStore::DeleteRecord(CEOID record) {
  return IsOpen() && platform.propertyDatabase->CeDeleteRecord(database.Get(), record);
}

DWORD NotificationStore::CountRecords() {
  BY_HANDLE_DB_INFORMATION info;
  if (!IsOpen() || !platform.propertyDatabase->CeGetDBInformationByHandle(database.Get(), &info)) {
    return 0;
  }
  return info.infDatabase.wNumRecords;
}

// The request passed here must be the one the database was opened with, so messages have to be
// freed before OpenDatabase resets changeRequest.
void NotificationStore::FreeChangeMessage(CENOTIFICATION* notification) {
  platform.propertyDatabase->CeFreeNotification(&changeRequest, notification);
}

// A match leaves CurrentRecord at the matching record; a search without one leaves it at 0.
bool NotificationStore::ContainsEntryId(
    std::span<const std::uint8_t> entryId,
    const std::function<bool(std::span<const std::uint8_t>, std::span<const std::uint8_t>)>&
        equal) {
  const CEPROPID tags[] = {kEntryIdTag};
  for (CEOID record = SeekFirst(); record != 0; record = SeekNext()) {
    // A record that cannot be read or has no entry identifier counts as no match and does not end
    // the search.
    if (!ReadCurrent(tags)) continue;
    const CEPROPVAL* stored = Property(kEntryIdTag);
    if (stored == nullptr) continue;
    if (equal(std::span<const std::uint8_t>(stored->val.blob.lpb, stored->val.blob.dwCount),
              entryId)) {
      return true;
    }
  }
  return false;
}

}  // namespace corv
