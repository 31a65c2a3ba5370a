/*
 * Lists the message stores and opens what an entry identifier names, all through the shared
 * MessagingCore. Both opening calls take the same path: core->Find turns the identifier into a
 * StoredObject, and core->OpenObject builds the object for its type. Logoff only sets an atomic
 * flag, which the listing, opening and comparing calls test before doing their work.
 */
#include "device/system/messaging/MapiSession.h"

#include "device/system/messaging/MapiStore.h"
#include "device/system/messaging/MapiTable.h"
#include "device/system/messaging/MessagingCore.h"

namespace corv::device {

MapiSession::MapiSession(std::shared_ptr<MessagingCore> core) : core(std::move(core)) {}

HRESULT MapiSession::QueryInterface(REFIID iid, void** object) {
  return QueryAmong(iid, object, {IID_IUnknown, IID_IMAPISession});
}

HRESULT MapiSession::GetMsgStoresTable(ULONG, IMAPITable** table) {
  if (table == nullptr) return MAPI_E_INVALID_PARAMETER;
  *table = nullptr;
  if (loggedOff) return MAPI_E_INVALID_OBJECT;
  auto stores = core->Stores().Stores();
  if (!stores) return MAPI_E_CALL_FAILED;
  std::vector<std::int64_t> ids;
  for (const StoreInfo& store : *stores) ids.push_back(store.object.id);
  *table = new MapiTable(core, std::move(ids), {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_OBJECT_TYPE});
  return S_OK;
}

HRESULT MapiSession::OpenMsgStore(ULONG_PTR, ULONG cbEntryID, LPENTRYID entryID, LPCIID iid, ULONG,
                                  IMsgStore** store) {
  if (store == nullptr) return MAPI_E_INVALID_PARAMETER;
  *store = nullptr;
  if (loggedOff) return MAPI_E_INVALID_OBJECT;
  StoredObject found;
  if (HRESULT result = core->Find(cbEntryID, entryID, found); FAILED(result)) return result;
  // This test must come before the cast below: OpenObject returns a plain LPUNKNOWN, which is an
  // IMsgStore only when the entry is a store.
  if (found.type != MAPI_STORE) return MAPI_E_INVALID_ENTRYID;
  LPUNKNOWN opened = nullptr;
  HRESULT result = core->OpenObject(found, iid, nullptr, &opened);
  if (SUCCEEDED(result)) *store = static_cast<IMsgStore*>(opened);
  return result;
}

HRESULT MapiSession::OpenEntry(ULONG cbEntryID, LPENTRYID entryID, LPCIID iid, ULONG,
                               ULONG* objectType, LPUNKNOWN* object) {
  if (object == nullptr) return MAPI_E_INVALID_PARAMETER;
  *object = nullptr;
  // The out pointer is already null here, so a refused caller is not left with a stale object.
  if (loggedOff) return MAPI_E_INVALID_OBJECT;
  StoredObject found;
  if (HRESULT result = core->Find(cbEntryID, entryID, found); FAILED(result)) return result;
  return core->OpenObject(found, iid, objectType, object);
}

HRESULT MapiSession::CompareEntryIDs(ULONG cbEntryID1, LPENTRYID entryID1, ULONG cbEntryID2,
                                     LPENTRYID entryID2, ULONG, ULONG* result) {
  if (loggedOff) return MAPI_E_INVALID_OBJECT;
  return CompareEntryIds(cbEntryID1, entryID1, cbEntryID2, entryID2, result);
}

// Closes nothing and may be repeated; objects opened earlier hold core themselves.
HRESULT MapiSession::Logoff(ULONG_PTR, ULONG, ULONG) {
  loggedOff = true;
  return S_OK;
}

}  // namespace corv::device
