// MessagingCore: what every messaging object of one process shares: the message
// stores and the process's notification watcher. Sessions, stores, folders,
// messages and tables each hold it, so it lives as long as any of them.
#pragma once

#include <memory>

#include "base/Result.h"
#include "device/system/files/DeviceRoot.h"
#include "device/system/messaging/NotificationWatcher.h"
#include "device/system/messaging/SqliteMessageStores.h"
#include "platform/Mapi.h"

namespace corv::device {

class DeviceMessageQueue;

class MessagingCore : public std::enable_shared_from_this<MessagingCore> {
 public:
  static Result<std::shared_ptr<MessagingCore>> Open(const DeviceRoot& root,
                                                     DeviceMessageQueue& queues);
  MessagingCore(std::shared_ptr<SqliteMessageStores> stores, std::filesystem::path runDir,
                DeviceMessageQueue& queues);

  SqliteMessageStores& Stores() { return *stores; }
  NotificationWatcher& Watcher() { return watcher; }

  // The object's stored properties with those the device computes: identifiers,
  // object type, parent, a store's folders, a folder's counts.
  Result<PropertyMap> PropertiesOf(const StoredObject& object);
  // The object's messaging object, for OpenEntry: its own interface for a null iid,
  // else the one asked for.
  HRESULT OpenObject(const StoredObject& object, LPCIID iid, ULONG* objectType, LPUNKNOWN* opened);
  // The object an identifier of a call names; MAPI_E_INVALID_ENTRYID for a malformed
  // one, MAPI_E_NOT_FOUND for one that names nothing.
  HRESULT Find(ULONG size, const ENTRYID* entryId, StoredObject& found);

 private:
  std::shared_ptr<SqliteMessageStores> stores;
  NotificationWatcher watcher;
};

}  // namespace corv::device
