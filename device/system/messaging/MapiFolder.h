// MapiFolder: one folder of a store. It lists its messages, makes new ones, and
// moves, copies and deletes messages, each one change of the store.
#pragma once

#include "device/system/messaging/MapiObject.h"
#include "device/system/messaging/SqliteMessageStores.h"

namespace corv::device {

class MapiFolder final : public MapiPropObject<IMAPIFolder> {
 public:
  MapiFolder(std::shared_ptr<MessagingCore> core, StoredObject folder);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT GetContentsTable(ULONG flags, IMAPITable** table) override;
  HRESULT CreateMessage(LPCIID iid, ULONG flags, IMessage** message) override;
  // MESSAGE_MOVE moves; destination is a folder of the same store. Messages that are
  // not in this folder are passed over: MAPI_W_PARTIAL_COMPLETION.
  HRESULT CopyMessages(LPENTRYLIST messages, LPCIID iid, LPVOID destination, ULONG_PTR uiParam,
                       IMAPIProgress* progress, ULONG flags) override;
  HRESULT DeleteMessages(LPENTRYLIST messages, ULONG_PTR uiParam, IMAPIProgress* progress,
                         ULONG flags) override;

 protected:
  Result<PropertyMap> CurrentProperties() override;

 private:
  // The message of a list entry, when it lies in this folder; an error when the
  // store cannot be read.
  Result<std::optional<StoredObject>> MessageHere(const SBinary& entry);

  StoredObject folder;
};

}  // namespace corv::device
