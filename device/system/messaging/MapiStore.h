// MapiStore: one message store opened by a session. Its properties are the device's
// (display name, identifiers of its folders); it opens its folders and messages and
// subscribes sinks to its changes. Subscriptions made through it end with it.
#pragma once

#include <mutex>
#include <vector>

#include "device/system/messaging/MapiObject.h"
#include "device/system/messaging/SqliteMessageStores.h"

namespace corv::device {

class MapiStore final : public MapiPropObject<IMsgStore> {
 public:
  MapiStore(std::shared_ptr<MessagingCore> core, StoredObject store);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT Advise(ULONG cbEntryID, LPENTRYID entryID, ULONG eventMask, IMAPIAdviseSink* sink,
                 ULONG* connection) override;
  HRESULT Unadvise(ULONG connection) override;
  HRESULT CompareEntryIDs(ULONG cbEntryID1, LPENTRYID entryID1, ULONG cbEntryID2,
                          LPENTRYID entryID2, ULONG flags, ULONG* result) override;
  HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID entryID, LPCIID iid, ULONG flags, ULONG* objectType,
                    LPUNKNOWN* object) override;

 protected:
  ~MapiStore() override;
  Result<PropertyMap> CurrentProperties() override;

 private:
  StoredObject store;
  std::mutex mutex;
  std::vector<ULONG> connections;
};

// CompareEntryIDs of the session and of every store.
HRESULT CompareEntryIds(ULONG cbEntryID1, LPENTRYID entryID1, ULONG cbEntryID2, LPENTRYID entryID2,
                        ULONG* result);

}  // namespace corv::device
