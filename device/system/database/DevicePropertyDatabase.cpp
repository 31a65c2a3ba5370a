/*
 * Serves the property database calls of one process on top of mounted volumes and kernel handles.
 * A mount gives out an identifier that later calls turn back into a shared volume; opening a
 * database puts an object with its own position into the handle table, and seeks, reads, writes
 * and deletes pass through that object to its volume. Committed changes ring the volume's bell, on
 * which the listener thread reads the change log and posts messages to the watching windows. One
 * mutex guards the mounts, the kept volumes, the watchers and the notifications not yet freed.
 * Failures set the kernel's last error.
 */
#include "device/system/database/DevicePropertyDatabase.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "device/system/database/PropertyVolume.h"
#include "device/system/kernel/ChangeBell.h"
#include "device/system/kernel/DeviceKernel.h"
#include "device/system/kernel/DeviceMessageQueue.h"
#include "platform/Files.h"
#include "text/WideText.h"

namespace corv::device {

// An open database: its volume, its order and the place of its current record (read
// and moved under the volume's lock), and where its change messages go.
struct DatabaseObject final : KernelObject {
  // Closing the handle is a call on its volume: it commits the volume's run of
  // deletes.
  ~DatabaseObject() override {
    // The mount or other handles may still hold the volume, so its own destructor cannot be
    // counted on to commit the run at this point.
    if (volume) volume->EndDeleteRun();
  }
  // A database handle counts as signalled at once, whatever the deadline.
  DWORD Wait(const Deadline&) override { return WAIT_OBJECT_0; }

  // Shared, so the volume stays open after its last unmount while a handle is left.
  std::shared_ptr<PropertyVolume> volume;
  // The identifier the database was opened through; notifications and handle information repeat
  // it.
  CEGUID guid;
  // Taken when the database is opened; later calls use it without asking the volume again.
  DatabaseDescription description;
  // Index into description.sortOrders, or -1 for the order of creation.
  int sortOrder = -1;
  // Names no record until a seek succeeds, and again after a seek that finds nothing.
  RecordPosition position;
  // Guards lastChange.
  std::mutex mutex;
  bool notifies = false;
  CENOTIFYREQUEST request;
  // The thread that opened the database. Messages go to its queue, though the listener thread is
  // the one that posts them.
  DWORD thread = 0;
  // Sequence number of the last change looked at for this handle; DeliverChanges moves it forward
  // and never back.
  std::int64_t lastChange = 0;
};

namespace {

// What a failed mount leaves with the caller. Its Data3 equals no process id, so MountIdOf turns
// it down.
constexpr CEGUID kInvalidVolume{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

// A mounted volume's identifier names its mount and the process that mounted it:
// another process's identifier means nothing here.
CEGUID GuidOfMount(DWORD id) { return CEGUID{id, 0x43564442, static_cast<DWORD>(::getpid()), 1}; }

// Reads back what GuidOfMount stored: mount 3 of process 412 has 3 in Data1 and 412 in Data3, and
// process 500 gets nothing from it. A number returned here may belong to a volume unmounted since,
// so callers still have to look it up in mounts.
std::optional<DWORD> MountIdOf(const CEGUID* volume) {
  if (volume == nullptr || volume->Data3 != static_cast<DWORD>(::getpid())) return std::nullopt;
  return volume->Data1;
}

}  // namespace

DevicePropertyDatabase::DevicePropertyDatabase(const DeviceRoot& root, DeviceKernel& kernel,
                                               DeviceMessageQueue& queues)
    : root(root), kernel(kernel), queues(queues) {}

// The listener goes first because its callback uses the watchers, the queues and the outstanding
// set. Once it has stopped, nothing adds notifications, and those that receivers have not freed
// can be deleted.
DevicePropertyDatabase::~DevicePropertyDatabase() {
  listener.reset();
  kept.clear();
  for (CENOTIFICATION* notification : outstanding) delete notification;
}

// The volumes are copied under the lock and committed after it is released, so that a slow commit
// does not hold up other calls. The shared pointers keep a volume alive if it is unmounted
// meanwhile.
void DevicePropertyDatabase::EndDeleteRuns() {
  std::vector<std::shared_ptr<PropertyVolume>> mounted;
  {
    std::lock_guard lock(mutex);
    for (const auto& [id, mount] : mounts) mounted.push_back(mount.volume);
  }
  for (const auto& volume : mounted) volume->EndDeleteRun();
}

// The swap moves the closing out of the lock: the volumes go when the local vector does, and a
// volume's destructor may commit and wait for its timer thread. One that an open handle still
// holds stays open.
void DevicePropertyDatabase::CloseKeptVolumes() {
  std::vector<KeptVolume> closing;
  {
    std::lock_guard lock(mutex);
    closing.swap(kept);
  }
}

// Null for a null identifier, one of another process and one no longer mounted. The shared pointer
// returned keeps the volume usable even if another thread unmounts it during the call.
std::shared_ptr<PropertyVolume> DevicePropertyDatabase::VolumeOf(const CEGUID* volume) {
  std::optional<DWORD> id = MountIdOf(volume);
  if (!id) return nullptr;
  std::lock_guard lock(mutex);
  auto mount = mounts.find(*id);
  return mount == mounts.end() ? nullptr : mount->second.volume;
}

HandleTable::Borrowed<DatabaseObject> DevicePropertyDatabase::DatabaseOf(HANDLE handle) {
  return kernel.Handles().Borrow<DatabaseObject>(handle, ObjectType::Database);
}

// Mounting a file that is already mounted returns the same identifier and raises its count, so two
// mounts need two unmounts; the creation value is not consulted then.
BOOL DevicePropertyDatabase::CeMountDBVol(CEGUID* volume, LPCWSTR volumeFile, DWORD creation) {
  if (volume == nullptr) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *volume = kInvalidVolume;
  auto host = root.ToHostPath(WideView(volumeFile));
  if (!host) {
    kernel.SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Held until the new mount is entered, so that two threads mounting the same file cannot both
  // open it.
  std::lock_guard lock(mutex);
  for (auto& [id, mount] : mounts) {
    if (mount.volume->File() == *host) {
      mount.volume->EndDeleteRun();
      ++mount.count;
      *volume = GuidOfMount(id);
      return TRUE;
    }
  }
  // Creation values that may replace the file never use a kept volume, and close it
  // first, so that its log is folded back into the file before that goes.
  auto opened = TakeKept(*host);
  // CREATE_NEW on a kept file, for example, drops the kept volume, and PropertyVolume::Open then
  // fails with ERROR_FILE_EXISTS.
  if (creation != OPEN_EXISTING && creation != OPEN_ALWAYS) opened.reset();
  if (!opened) {
    DWORD error = ERROR_SUCCESS;
    opened = PropertyVolume::Open(*host, creation, error);
    if (!opened) {
      kernel.SetLastError(error);
      return FALSE;
    }
  }
  // The volume commits runs of deletes from its own timer thread, so it must know where to ring
  // without being called from here.
  opened->RingBellIn(root.RunDir());
  // Numbers count up and are not handed back: a file mounted, unmounted and mounted again gets 1
  // and then 2, even when the same kept volume serves both, and the old identifier stays invalid.
  DWORD id = nextVolume++;
  mounts[id] = Mount{opened, 1};
  *volume = GuidOfMount(id);
  return TRUE;
}

BOOL DevicePropertyDatabase::CeUnmountDBVol(CEGUID* volume) {
  std::lock_guard lock(mutex);
  std::optional<DWORD> id = MountIdOf(volume);
  auto mount = id ? mounts.find(*id) : mounts.end();
  if (mount == mounts.end()) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Pending deletes are stored and announced before the unmount returns, not when the grace period
  // ends.
  mount->second.volume->EndDeleteRun();
  // Open databases keep their volume; it closes with the last of them, or after the
  // grace period.
  if (--mount->second.count == 0) {
    auto now = std::chrono::steady_clock::now();
    // An earlier entry of the same volume goes, so that it is kept once with a fresh deadline;
    // expired volumes are dropped in the same pass.
    std::erase_if(kept, [&](const KeptVolume& other) {
      return other.volume == mount->second.volume || other.until <= now;
    });
    kept.push_back({mount->second.volume, now + kKeptOpen});
    mounts.erase(mount);
  }
  return TRUE;
}

// The caller must hold the mutex. With a grace period of 10 seconds, a file unmounted at second 0
// and mounted again at second 8 gets its open volume back; at second 10 or later the entry has
// expired and the file is opened anew.
std::shared_ptr<PropertyVolume> DevicePropertyDatabase::TakeKept(
    const std::filesystem::path& file) {
  auto now = std::chrono::steady_clock::now();
  std::erase_if(kept, [now](const KeptVolume& volume) { return volume.until <= now; });
  auto found = std::find_if(kept.begin(), kept.end(), [&](const KeptVolume& volume) {
    return volume.volume->File() == file;
  });
  if (found == kept.end()) return nullptr;
  // Moved out before the entry is erased, as erasing could otherwise close the volume.
  std::shared_ptr<PropertyVolume> volume = std::move(found->volume);
  kept.erase(found);
  if (volume->StillItsFile()) return volume;
  // Another file, or none, stands at the path now. The old connection must not write there when it
  // closes, and the caller opens whatever the path holds.
  volume->Abandon();
  return nullptr;
}

// The name must be flagged as valid; an unflagged type counts as 0 and unflagged sort orders as
// none.
CEOID DevicePropertyDatabase::CeCreateDatabaseEx(CEGUID* volume, const CEDBASEINFO* info) {
  auto opened = VolumeOf(volume);
  if (!opened || info == nullptr || (info->dwFlags & CEDB_VALIDNAME) == 0) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The search stops at the end of the array, so a name without a terminator comes out
  // CEDB_MAXDBASENAMELEN long and is refused by the length check below.
  std::u16string name(
      info->szDbaseName,
      std::find(info->szDbaseName, info->szDbaseName + CEDB_MAXDBASENAMELEN, u'\0'));
  std::vector<SORTORDERSPEC> orders;
  if ((info->dwFlags & CEDB_VALIDSORTSPEC) != 0) {
    // Checked before the copy, which would otherwise read past the end of rgSortSpecs.
    if (info->wNumSortOrder > CEDB_MAXSORTORDER) {
      kernel.SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    orders.assign(info->rgSortSpecs, info->rgSortSpecs + info->wNumSortOrder);
  }
  if (name.empty() || name.size() >= CEDB_MAXDBASENAMELEN) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  CEOID oid = 0;
  DWORD type = (info->dwFlags & CEDB_VALIDTYPE) != 0 ? info->dwDbaseType : 0;
  if (LONG error = opened->CreateDatabase(name, type, orders, oid); error != ERROR_SUCCESS) {
    kernel.SetLastError(error);
    return 0;
  }
  RingChangeBell(root.RunDir(), opened->BellName());
  return oid;
}

// A nonzero identifier decides alone and the name is ignored; with zero or a null pointer the
// database is looked up by name. On success the identifier found is written back for the caller.
HANDLE DevicePropertyDatabase::CeOpenDatabaseEx(CEGUID* volume, CEOID* databaseId, LPCWSTR name,
                                                CEPROPID sortProperty, DWORD,
                                                const CENOTIFYREQUEST* request) {
  auto opened = VolumeOf(volume);
  CEOID wanted = databaseId != nullptr ? *databaseId : 0;
  if (!opened || (wanted == 0 && name == nullptr)) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto description = opened->FindDatabase(wanted, std::u16string(WideView(name)));
  if (!description) {
    kernel.SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto object = std::make_shared<DatabaseObject>();
  object->volume = opened;
  object->guid = *volume;
  object->description = *description;
  // The whole property identifier has to match. In a database with orders on properties A and B,
  // asking for B gives index 1, asking for C fails, and 0 keeps the order of creation.
  if (sortProperty != 0) {
    auto& orders = description->sortOrders;
    auto found = std::find_if(orders.begin(), orders.end(), [&](const SORTORDERSPEC& order) {
      return order.propid == sortProperty;
    });
    if (found == orders.end()) {
      kernel.SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    object->sortOrder = static_cast<int>(found - orders.begin());
  }
  if (request != nullptr && request->hwnd != nullptr) {
    object->notifies = true;
    object->request = *request;
    object->thread = kernel.GetCurrentThreadId();
    // The queue has to exist before the listener thread can post to this thread.
    queues.EnsureQueueOfCurrentThread();
    // Read before the handle joins the watchers: a change committed in between has a higher
    // number, so the next delivery picks it up, while older changes are not reported.
    object->lastChange = opened->LastChange();
    std::lock_guard lock(mutex);
    // Closing a handle does not touch this list; its expired entry is swept out when the next
    // watcher joins.
    std::erase_if(watchers,
                  [](const std::weak_ptr<DatabaseObject>& watcher) { return watcher.expired(); });
    watchers.push_back(object);
    if (!listener) {
      listener = std::make_unique<ChangeListener>(
          root.RunDir(), [this](const std::string& bell) { DeliverChanges(bell); });
    }
  }
  if (databaseId != nullptr) *databaseId = description->oid;
  return kernel.Handles().Insert(object, ObjectType::Database);
}

// Runs on the listener's thread. The database mutex, the object's mutex and the volume's lock are
// taken one after another and none is held while a message is posted, so a receiver can call back
// into this class.
void DevicePropertyDatabase::DeliverChanges(const std::string& bell) {
  std::vector<std::shared_ptr<DatabaseObject>> live;
  {
    // The strong references keep the objects alive through the delivery, even if their handles are
    // closed meanwhile.
    std::lock_guard lock(mutex);
    for (auto& watcher : watchers) {
      if (auto object = watcher.lock()) live.push_back(std::move(object));
    }
  }
  for (auto& object : live) {
    // An empty bell name stands for all volumes.
    if (!bell.empty() && bell != object->volume->BellName()) continue;
    std::int64_t seen = 0;
    {
      std::lock_guard lock(object->mutex);
      seen = object->lastChange;
    }
    for (const VolumeChange& change : object->volume->ChangesAfter(seen)) {
      // Advanced before the filter, so that changes of other databases are not looked at again.
      // With lastChange at 40 and changes 41 in this database and 42 in another, 41 is posted and
      // lastChange becomes 42.
      seen = change.sequence;
      if (change.database != object->description.oid) continue;
      auto* notification = new CENOTIFICATION;
      notification->dwParam = object->request.dwParam;
      notification->uType = change.type;
      notification->guid = object->guid;
      notification->oid = change.oid;
      notification->oidParent = change.database;
      {
        // Registered before it is posted: the receiver may free it as soon as the message arrives,
        // and CeFreeNotification refuses a pointer that is not in the set.
        std::lock_guard lock(mutex);
        outstanding.insert(notification);
      }
      // Without a message nobody will ever free the notification, so it is taken back here.
      if (!queues.PostToThread(object->thread, object->request.hwnd, WM_DBNOTIFICATION, 0,
                               reinterpret_cast<LPARAM>(notification))) {
        std::lock_guard lock(mutex);
        outstanding.erase(notification);
        delete notification;
      }
    }
    std::lock_guard lock(object->mutex);
    object->lastChange = std::max(object->lastChange, seen);
  }
}

CEOID DevicePropertyDatabase::CeSeekDatabase(HANDLE database, DWORD seekType, DWORD value,
                                             LPDWORD index) {
  auto object = DatabaseOf(database);
  if (!object) {
    kernel.SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  PropertyVolume::SeekKind kind;
  // The value widens as an unsigned number except for a relative seek: 0xFFFFFFFF is 4294967295
  // from the start but -1 from the current record.
  std::int64_t by = value;
  switch (seekType) {
    case CEDB_SEEK_BEGINNING:
      kind = PropertyVolume::SeekKind::FromStart;
      break;
    case CEDB_SEEK_END:
      kind = PropertyVolume::SeekKind::FromEnd;
      break;
    case CEDB_SEEK_CURRENT:
      kind = PropertyVolume::SeekKind::Relative;
      by = static_cast<LONG>(value);
      break;
    case CEDB_SEEK_CEOID:
      kind = PropertyVolume::SeekKind::ToRecord;
      break;
    default:
      kernel.SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  CEOID found =
      object->volume->Seek(object->description, object->sortOrder, object->position, kind, by);
  if (index != nullptr) *index = 0;
  if (found == 0) kernel.SetLastError(ERROR_SEEK);
  return found;
}

// Reads the record at the handle's position without moving it, so a caller told that its buffer is
// too small can allocate the reported size and repeat the call. A null list or a count of 0 asks
// for all properties; otherwise the results follow the order of the request.
CEOID DevicePropertyDatabase::CeReadRecordPropsEx(HANDLE database, DWORD flags, WORD* propertyCount,
                                                  const CEPROPID* propertyIds, BYTE** buffer,
                                                  DWORD* bufferSize, HANDLE) {
  auto object = DatabaseOf(database);
  if (!object || propertyCount == nullptr || buffer == nullptr || bufferSize == nullptr) {
    kernel.SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  DWORD error = ERROR_SUCCESS;
  // The buffer is filled under the volume's lock, straight from the cached record.
  CEOID record = object->volume->ReadAt(
      object->description, object->sortOrder, object->position,
      [&](const std::vector<StoredProperty>& properties) {
        // The few properties a read usually asks for are listed on the stack.
        bool all = propertyIds == nullptr || *propertyCount == 0;
        std::size_t count = all ? properties.size() : *propertyCount;
        std::array<WantedProperty, 4> few;
        std::vector<WantedProperty> more;
        // Up to four properties leave this vector empty and use the stack array; five or more are
        // held here.
        if (count > few.size()) more.resize(count);
        std::span<WantedProperty> wanted =
            more.empty() ? std::span(few.data(), count) : std::span(more);
        for (std::size_t i = 0; i < count; ++i) {
          if (all) {
            wanted[i] = {properties[i].id, &properties[i]};
            continue;
          }
          auto found =
              std::find_if(properties.begin(), properties.end(),
                           [&](const StoredProperty& p) { return p.id == propertyIds[i]; });
          // A property the record lacks is passed on with a null pointer. The others point into
          // the cached record and hold only while this function runs under the lock.
          wanted[i] = {propertyIds[i], found == properties.end() ? nullptr : &*found};
        }
        std::size_t needed = ReadBufferSize(wanted);
        if (*buffer == nullptr || *bufferSize < needed) {
          if ((flags & CEDB_ALLOWREALLOC) == 0) {
            *bufferSize = static_cast<DWORD>(needed);
            error = ERROR_INSUFFICIENT_BUFFER;
            return;
          }
          // realloc of a null pointer allocates, so a first read needs no case of its own. If it
          // fails, the caller's old buffer is untouched and still the caller's.
          void* grown = std::realloc(*buffer, needed);
          if (grown == nullptr) {
            error = ERROR_NOT_ENOUGH_MEMORY;
            return;
          }
          *buffer = static_cast<BYTE*>(grown);
          *bufferSize = static_cast<DWORD>(needed);
        }
        FillReadBuffer(wanted, *buffer);
        *propertyCount = static_cast<WORD>(count);
      });
  if (record == 0) error = ERROR_NO_DATA;
  if (error != ERROR_SUCCESS) {
    kernel.SetLastError(error);
    return 0;
  }
  return record;
}

// Record 0 creates a record. The values are sorted into those to store and those to remove before
// the volume is called, so one that cannot be converted leaves the record unchanged.
CEOID DevicePropertyDatabase::CeWriteRecordProps(HANDLE database, CEOID record, WORD propertyCount,
                                                 const CEPROPVAL* values) {
  auto object = DatabaseOf(database);
  if (!object || (propertyCount > 0 && values == nullptr)) {
    kernel.SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  std::vector<StoredProperty> stored;
  std::vector<CEPROPID> removed;
  for (WORD i = 0; i < propertyCount; ++i) {
    // For a removal the identifier is enough; the value is not converted or checked.
    if ((values[i].wFlags & CEDB_PROPDELETE) != 0) {
      removed.push_back(values[i].propid);
      continue;
    }
    auto property = StoreProperty(values[i]);
    if (!property) {
      kernel.SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    stored.push_back(std::move(*property));
  }
  CEOID written = 0;
  if (LONG error =
          object->volume->WriteRecord(object->description, record, stored, removed, written);
      error != ERROR_SUCCESS) {
    kernel.SetLastError(error);
    return 0;
  }
  // Rung after the commit, so that a listener it wakes finds the change in the log.
  RingChangeBell(root.RunDir(), object->volume->BellName());
  return written;
}

// TRUE means that the record has left this process's view. The file and other processes lose it
// when the run is committed, by the timer or by a later call such as a write or the closing of a
// handle.
BOOL DevicePropertyDatabase::CeDeleteRecord(HANDLE database, CEOID record) {
  auto object = DatabaseOf(database);
  if (!object) {
    kernel.SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The volume rings the bell when it commits the run this delete joins.
  if (LONG error = object->volume->DeleteRecord(object->description, record);
      error != ERROR_SUCCESS) {
    kernel.SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL DevicePropertyDatabase::CeGetDBInformationByHandle(HANDLE database,
                                                        BY_HANDLE_DB_INFORMATION* info) {
  auto object = DatabaseOf(database);
  if (!object || info == nullptr) {
    kernel.SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *info = BY_HANDLE_DB_INFORMATION{};
  info->guidVol = object->guid;
  info->oidDbase = object->description.oid;
  CEDBASEINFO& database_ = info->infDatabase;
  database_.dwFlags = CEDB_VALIDNAME | CEDB_VALIDTYPE | CEDB_VALIDSORTSPEC;
  CopyTruncated(object->description.name, database_.szDbaseName, CEDB_MAXDBASENAMELEN);
  database_.dwDbaseType = object->description.type;
  // The field is a WORD, so the count is capped: 70000 records are reported as 65535, where a
  // plain cast would give 4464.
  database_.wNumRecords =
      static_cast<WORD>(std::min<DWORD>(object->volume->CountRecords(object->description), 0xFFFF));
  database_.wNumSortOrder = static_cast<WORD>(object->description.sortOrders.size());
  // Relies on the limit on sort orders that CeCreateDatabaseEx enforces.
  std::copy(object->description.sortOrders.begin(), object->description.sortOrders.end(),
            database_.rgSortSpecs);
  return TRUE;
}

// The set decides, not the pointer: one that was not handed out here, or was freed before, is
// refused without being read.
BOOL DevicePropertyDatabase::CeFreeNotification(const CENOTIFYREQUEST*,
                                                CENOTIFICATION* notification) {
  std::lock_guard lock(mutex);
  if (outstanding.erase(notification) == 0) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  delete notification;
  return TRUE;
}

// Pairs with the realloc in CeReadRecordPropsEx, so it must stay free and not delete.
void DevicePropertyDatabase::FreeRecordBuffer(BYTE* buffer) { std::free(buffer); }

}  // namespace corv::device
