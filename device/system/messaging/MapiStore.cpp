/*
 * Opens entries of one store, compares identifiers and passes subscriptions to core's watcher. An
 * identifier given to Advise or OpenEntry is resolved by core->Find and must belong to this store.
 * The connections list, guarded by mutex, records the subscriptions made through this object, so
 * that Unadvise accepts only those and the destructor ends whatever is left.
 */
#include "device/system/messaging/MapiStore.h"

#include <algorithm>

#include "device/system/messaging/MessagingCore.h"

namespace corv::device {

HRESULT CompareEntryIds(ULONG cbEntryID1, LPENTRYID entryID1, ULONG cbEntryID2, LPENTRYID entryID2,
                        ULONG* result) {
  if (result == nullptr) return MAPI_E_INVALID_PARAMETER;
  auto first = EntryIdBytes(cbEntryID1, entryID1);
  auto second = EntryIdBytes(cbEntryID2, entryID2);
  // An identifier that yields no bytes is an error rather than unequal, and result is then left
  // unwritten.
  if (first.empty() || second.empty()) return MAPI_E_INVALID_ENTRYID;
  *result = SameEntryId(first, second) ? 1 : 0;
  return S_OK;
}

MapiStore::MapiStore(std::shared_ptr<MessagingCore> core, StoredObject store)
    : MapiPropObject(std::move(core)), store(std::move(store)) {}

MapiStore::~MapiStore() {
  // No lock is taken, as the last Release has already happened. The base class holds core, which
  // therefore outlives this loop.
  for (ULONG connection : connections) core->Watcher().Unadvise(connection);
}

HRESULT MapiStore::QueryInterface(REFIID iid, void** object) {
  return QueryAmong(iid, object, {IID_IUnknown, IID_IMAPIProp, IID_IMsgStore});
}

Result<PropertyMap> MapiStore::CurrentProperties() { return core->PropertiesOf(store); }

HRESULT MapiStore::Advise(ULONG cbEntryID, LPENTRYID entryID, ULONG eventMask,
                          IMAPIAdviseSink* sink, ULONG* connection) {
  if (sink == nullptr || connection == nullptr || eventMask == 0) return MAPI_E_INVALID_PARAMETER;
  *connection = 0;
  // Without an identifier the filter stays empty and the subscription is bound by the store's id
  // alone.
  EntryId filter;
  if (auto bytes = EntryIdBytes(cbEntryID, entryID); !bytes.empty()) {
    StoredObject object;
    if (HRESULT found = core->Find(cbEntryID, entryID, object); FAILED(found)) return found;
    if (object.storeId != store.id) return MAPI_E_NOT_FOUND;
    filter.assign(bytes.begin(), bytes.end());
  }
  auto advised = core->Watcher().Advise(store.id, std::move(filter), eventMask, sink);
  if (!advised) return MAPI_E_CALL_FAILED;
  std::lock_guard lock(mutex);
  // Recorded only once the watcher has accepted it, so the list holds no connection that was
  // refused.
  connections.push_back(*advised);
  *connection = *advised;
  return S_OK;
}

HRESULT MapiStore::Unadvise(ULONG connection) {
  std::lock_guard lock(mutex);
  auto found = std::find(connections.begin(), connections.end(), connection);
  // A connection made through another MapiStore is refused here, even if both objects stand for
  // the same store.
  if (found == connections.end()) return MAPI_E_NOT_FOUND;
  connections.erase(found);
  core->Watcher().Unadvise(connection);
  return S_OK;
}

HRESULT MapiStore::CompareEntryIDs(ULONG cbEntryID1, LPENTRYID entryID1, ULONG cbEntryID2,
                                   LPENTRYID entryID2, ULONG, ULONG* result) {
  return CompareEntryIds(cbEntryID1, entryID1, cbEntryID2, entryID2, result);
}

HRESULT MapiStore::OpenEntry(ULONG cbEntryID, LPENTRYID entryID, LPCIID iid, ULONG,
                             ULONG* objectType, LPUNKNOWN* object) {
  if (object == nullptr) return MAPI_E_INVALID_PARAMETER;
  *object = nullptr;
  StoredObject found;
  if (HRESULT result = core->Find(cbEntryID, entryID, found); FAILED(result)) return result;
  // Unlike the session's OpenEntry, this one does not reach into other stores.
  if (found.storeId != store.id) return MAPI_E_NOT_FOUND;
  return core->OpenObject(found, iid, objectType, object);
}

}  // namespace corv::device
