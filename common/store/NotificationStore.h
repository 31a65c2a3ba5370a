// NotificationStore: the queue of pending new-mail notifications, the database
// "CVNotifications" in the volume "\CVNotifications.vol". The service appends
// records; the viewer reads and deletes them. Every seek, read, write and delete runs
// while a NotificationStoreLock holds NotificationStoreMutex across processes. One object belongs
// to one thread: its position and read buffer are its own.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/KernelHandle.h"
#include "platform/Platform.h"
#include "platform/PropertyDatabase.h"
#include "store/PropertyDatabaseOwners.h"

namespace corv {

// The record's properties, as the service writes them.
inline constexpr CEPROPID kArrivalTimeTag = 0x03340040;
inline constexpr CEPROPID kAccountNameTag = 0x0333001F;
inline constexpr CEPROPID kEntryIdTag = 0x03350041;

inline constexpr const char16_t* kNotificationVolume = u"\\CVNotifications.vol";
inline constexpr const char16_t* kNotificationDatabase = u"CVNotifications";
inline constexpr DWORD kNotificationDatabaseType = 99;

struct NotificationRecord {
  // Local time when the message was recorded.
  FILETIME arrivalTime;
  std::u16string accountName;
  std::vector<std::uint8_t> entryId;
};

class NotificationStore {
 public:
  explicit NotificationStore(const Platform& platform);
  // Closes an open database, unmounts a valid volume, frees the buffers and closes
  // the mutex handle.
  ~NotificationStore();
  NotificationStore(const NotificationStore&) = delete;
  NotificationStore& operator=(const NotificationStore&) = delete;

  // Mounts the volume, creating it when missing; unmounts first when mounted.
  bool MountVolume();
  // The volume identifier is neither all zeros nor all ones.
  bool IsVolumeValid() const;
  void UnmountVolume();
  // Creates the database; fails when it exists (callers ignore that).
  bool CreateDatabase();
  // Opens the database, closing an open one first; with a window, the window gets a
  // change message for every change of the database.
  bool OpenDatabase(HWND changeWindow);
  void CloseDatabase();
  bool IsOpen() const;

  // Waits for NotificationStoreMutex without a limit, opening it first if needed.
  void LockStore();
  void UnlockStore();
  // Closes the mutex handle.
  void CloseMutex();

  // The newest record, 0 when the database is empty.
  CEOID SeekFirst();
  // The next older record, 0 after the last.
  CEOID SeekNext();
  // The record the last seek found; 0 when it found none.
  CEOID CurrentRecord() const { return currentRecord; }
  // Reads the current record's properties (none given: all of them) into the read
  // buffer.
  bool ReadCurrent(std::span<const CEPROPID> tags = {});
  // A property of the last read, null when the record lacks it.
  const CEPROPVAL* Property(CEPROPID tag) const;
  // Frees the read buffer.
  void FreeReadBuffer();

  // A new record, its identifier, 0 on failure.
  CEOID AppendRecord(const NotificationRecord& record);
  bool DeleteRecord(CEOID record);
  DWORD CountRecords();
  // Releases the data of one change message.
  void FreeChangeMessage(CENOTIFICATION* notification);

  // Visits records newest first, reading only the entry identifier, until equal
  // names one equal to entryId; gives whether one did. Runs under the lock.
  bool ContainsEntryId(std::span<const std::uint8_t> entryId,
                       const std::function<bool(std::span<const std::uint8_t>,
                                                std::span<const std::uint8_t>)>& equal);

 private:
  CEOID Seek(DWORD seekType, DWORD value);

  const Platform& platform;
  MountedVolume volume;
  KernelHandle database;
  CEOID databaseId = 0;
  CEOID currentRecord = 0;
  CENOTIFYREQUEST changeRequest;
  RecordBuffer readBuffer;
  DWORD readBufferSize = 0;
  WORD readCount = 0;
  KernelHandle mutex;
};

// Holds NotificationStoreMutex from its making to its end, so that no path out of
// the scope (a throw among them) leaves the store locked for the other processes.
class [[nodiscard]] NotificationStoreLock {
 public:
  explicit NotificationStoreLock(NotificationStore& store) : store(store) { store.LockStore(); }
  ~NotificationStoreLock() { store.UnlockStore(); }
  NotificationStoreLock(const NotificationStoreLock&) = delete;
  NotificationStoreLock& operator=(const NotificationStoreLock&) = delete;

 private:
  NotificationStore& store;
};

}  // namespace corv
