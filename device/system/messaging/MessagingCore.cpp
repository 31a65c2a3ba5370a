/*
 * Joins stored records to the messaging objects built on them. Open checks the device and the
 * stores' file before making the core, which holds the stores and their watcher. Find turns
 * identifier bytes into a StoredObject, OpenObject wraps that in the class for its type, and
 * PropertiesOf gives its property map. Objects made here share ownership of the core through
 * shared_from_this, so the core must itself live in a shared_ptr.
 */
#include "device/system/messaging/MessagingCore.h"

#include "base/ComPtr.h"
#include "device/system/BootCheck.h"
#include "device/system/messaging/MapiFolder.h"
#include "device/system/messaging/MapiMessage.h"
#include "device/system/messaging/MapiStore.h"

namespace corv::device {
namespace {

// Replaces a value already under the same id, which is how computed values win over stored ones.
void Put(PropertyMap& properties, Property property) {
  properties.insert_or_assign(property.Id(), std::move(property));
}

}  // namespace

Result<std::shared_ptr<MessagingCore>> MessagingCore::Open(const DeviceRoot& root,
                                                           DeviceMessageQueue& queues) {
  if (!root.Exists()) return Error{"no device at " + root.Root().string()};
  // A foreign file is refused, not given the stores' tables.
  if (auto checked = CheckMessageStoresFile(root.MessagingFile()); !checked)
    return Error{checked.ErrorMessage()};
  auto stores = SqliteMessageStores::Open(root.MessagingFile(), root.RunDir());
  if (!stores) return Error{stores.ErrorMessage()};
  return std::make_shared<MessagingCore>(std::move(*stores), root.RunDir(), queues);
}

// The stores pointer is copied, not moved, because the watcher's initializer still needs the
// parameter.
MessagingCore::MessagingCore(std::shared_ptr<SqliteMessageStores> stores,
                             std::filesystem::path runDir, DeviceMessageQueue& queues)
    : stores(stores), watcher(stores, std::move(runDir), queues) {}

Result<PropertyMap> MessagingCore::PropertiesOf(const StoredObject& object) {
  auto properties = stores->ReadProperties(object.id);
  if (!properties) return properties;
  Put(*properties, Property::Binary(PR_ENTRYID, object.entryId));
  Put(*properties, Property::Binary(PR_RECORD_KEY, object.entryId));
  Put(*properties, Property::Number(PR_OBJECT_TYPE, object.type));
  auto store = stores->FindObject(object.storeId);
  if (!store) return Error{store.ErrorMessage()};
  // A store that cannot be found merely leaves this property out; only a failed read fails the
  // whole call. The parent folder below is treated alike.
  if (*store) Put(*properties, Property::Binary(PR_STORE_ENTRYID, (*store)->entryId));
  if (object.type == MAPI_MESSAGE) {
    auto folder = stores->FindObject(object.parentId);
    if (!folder) return Error{folder.ErrorMessage()};
    if (*folder) Put(*properties, Property::Binary(PR_PARENT_ENTRYID, (*folder)->entryId));
  } else if (object.type == MAPI_FOLDER) {
    auto counts = stores->FolderCounts(object.id);
    if (!counts) return Error{counts.ErrorMessage()};
    Put(*properties, Property::Number(PR_CONTENT_COUNT, counts->first));
    Put(*properties, Property::Number(PR_CONTENT_UNREAD, counts->second));
  } else if (object.type == MAPI_STORE) {
    auto folders = stores->Folders(object.id);
    if (!folders) return Error{folders.ErrorMessage()};
    // Each folder whose role matches a known one lends its identifier to the store under that
    // role's tag; other folders add nothing.
    for (const StoredObject& folder : *folders) {
      for (const FolderRoleInfo& role : FolderRoles()) {
        if (folder.role == role.key)
          Put(*properties, Property::Binary(role.storeTag, folder.entryId));
      }
    }
  }
  return properties;
}

HRESULT MessagingCore::Find(ULONG size, const ENTRYID* entryId, StoredObject& found) {
  auto bytes = EntryIdBytes(size, entryId);
  if (bytes.empty()) return MAPI_E_INVALID_ENTRYID;
  auto object = stores->FindObject(bytes);
  if (!object) return MAPI_E_CALL_FAILED;
  if (!*object) return MAPI_E_NOT_FOUND;
  // Written only on success, so a failed lookup leaves the caller's object as it was.
  found = **object;
  return S_OK;
}

HRESULT MessagingCore::OpenObject(const StoredObject& object, LPCIID iid, ULONG* objectType,
                                  LPUNKNOWN* opened) {
  if (opened == nullptr) return MAPI_E_INVALID_PARAMETER;
  *opened = nullptr;
  // Holds the new object's first reference, so that a return by any path below cannot leak it.
  ComPtr<IUnknown> made;
  switch (object.type) {
    case MAPI_STORE:
      made = ComPtr<IUnknown>::Adopt(new MapiStore(shared_from_this(), object));
      break;
    case MAPI_FOLDER:
      made = ComPtr<IUnknown>::Adopt(new MapiFolder(shared_from_this(), object));
      break;
    case MAPI_MESSAGE:
      made = ComPtr<IUnknown>::Adopt(MapiMessage::Existing(shared_from_this(), object));
      break;
    default:
      return MAPI_E_NOT_FOUND;
  }
  // Either way the caller ends with one reference. Detach hands over the first; QueryInterface
  // raises the count to 2 and made drops it to 1 on return. If the interface is refused, that drop
  // destroys the object.
  if (iid == nullptr) {
    *opened = made.Detach();
  } else if (HRESULT asked = made->QueryInterface(*iid, reinterpret_cast<void**>(opened));
             FAILED(asked)) {
    return MAPI_E_INTERFACE_NOT_SUPPORTED;
  }
  if (objectType != nullptr) *objectType = object.type;
  return S_OK;
}

}  // namespace corv::device
