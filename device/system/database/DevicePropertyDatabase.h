// DevicePropertyDatabase: the property databases of one process of the device.
// Volumes are SQLite files in the object store, mounted once per process however
// often they are mounted; database handles are kernel handles with a position of
// their own. A database opened with a change window gets WM_DBNOTIFICATION for every
// record that any process creates, changes or deletes: a listener thread wakes on
// the volume's doorbell, reads the change log and posts each change, with data that
// the receiver frees with CeFreeNotification, to the thread that opened the database.
// A volume unmounted for the last time stays open for a grace period (it closes at
// the first mount or unmount after that, or with the process), so that a program
// that mounts it for every piece of work opens it once.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "device/system/Export.h"
#include "device/system/files/DeviceRoot.h"
#include "device/system/kernel/HandleTable.h"
#include "platform/PropertyDatabase.h"

namespace corv::device {

class ChangeListener;
class DeviceKernel;
class DeviceMessageQueue;
class PropertyVolume;
struct DatabaseObject;

class CORV_SYSTEM_API DevicePropertyDatabase final : public PropertyDatabase {
 public:
  DevicePropertyDatabase(const DeviceRoot& root, DeviceKernel& kernel, DeviceMessageQueue& queues);
  ~DevicePropertyDatabase() override;
  DevicePropertyDatabase(const DevicePropertyDatabase&) = delete;
  DevicePropertyDatabase& operator=(const DevicePropertyDatabase&) = delete;

  BOOL CeMountDBVol(CEGUID* volume, LPCWSTR volumeFile, DWORD creation) override;
  BOOL CeUnmountDBVol(CEGUID* volume) override;
  CEOID CeCreateDatabaseEx(CEGUID* volume, const CEDBASEINFO* info) override;
  HANDLE CeOpenDatabaseEx(CEGUID* volume, CEOID* databaseId, LPCWSTR name, CEPROPID sortProperty,
                          DWORD flags, const CENOTIFYREQUEST* request) override;
  CEOID CeSeekDatabase(HANDLE database, DWORD seekType, DWORD value, LPDWORD index) override;
  CEOID CeReadRecordPropsEx(HANDLE database, DWORD flags, WORD* propertyCount,
                            const CEPROPID* propertyIds, BYTE** buffer, DWORD* bufferSize,
                            HANDLE heap) override;
  CEOID CeWriteRecordProps(HANDLE database, CEOID record, WORD propertyCount,
                           const CEPROPVAL* values) override;
  BOOL CeDeleteRecord(HANDLE database, CEOID record) override;
  BOOL CeGetDBInformationByHandle(HANDLE database, BY_HANDLE_DB_INFORMATION* info) override;
  BOOL CeFreeNotification(const CENOTIFYREQUEST* request, CENOTIFICATION* notification) override;
  void FreeRecordBuffer(BYTE* buffer) override;

  // How long a volume stays open after its last unmount.
  static constexpr std::chrono::seconds kKeptOpen{10};
  // Closes the volumes kept open after their last unmount now, so that their files
  // hold all that was committed (the log folded in) before anything copies or
  // changes them.
  void CloseKeptVolumes();
  // Commits the open runs of deletes of every mounted volume now.
  void EndDeleteRuns();

 private:
  std::shared_ptr<PropertyVolume> VolumeOf(const CEGUID* volume);
  // A kept volume of the file, taken back; none when there is none or the file has
  // changed since. Drops the volumes kept longer than the grace period.
  std::shared_ptr<PropertyVolume> TakeKept(const std::filesystem::path& file);
  // The handle's database, valid until this thread's next handle lookup.
  HandleTable::Borrowed<DatabaseObject> DatabaseOf(HANDLE handle);
  void DeliverChanges(const std::string& bell);

  const DeviceRoot& root;
  DeviceKernel& kernel;
  DeviceMessageQueue& queues;
  std::mutex mutex;
  struct Mount {
    std::shared_ptr<PropertyVolume> volume;
    int count = 0;
  };
  std::map<DWORD, Mount> mounts;
  struct KeptVolume {
    std::shared_ptr<PropertyVolume> volume;
    std::chrono::steady_clock::time_point until;
  };
  std::vector<KeptVolume> kept;
  DWORD nextVolume = 1;
  std::vector<std::weak_ptr<DatabaseObject>> watchers;
  std::set<CENOTIFICATION*> outstanding;
  // Last: it stops before the rest goes.
  std::unique_ptr<ChangeListener> listener;
};

}  // namespace corv::device
