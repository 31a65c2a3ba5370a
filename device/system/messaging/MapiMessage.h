// MapiMessage: one message, opened from its store or made new in a folder. Changes
// made with SetProps and DeleteProps are kept in the object until SaveChanges, which
// creates the new message or modifies the stored one as one change of the store.
// SetReadFlag acts at once. The message's folder is read afresh for every answer, so
// a move made elsewhere shows.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "device/system/messaging/MapiObject.h"
#include "device/system/messaging/SqliteMessageStores.h"

namespace corv::device {

class MapiMessage final : public MapiPropObject<IMessage> {
 public:
  // The stored message; the caller owns the one reference.
  static MapiMessage* Existing(std::shared_ptr<MessagingCore> core, StoredObject message);
  // A message that exists once saved; new messages are unsent, and read.
  static MapiMessage* Unsaved(std::shared_ptr<MessagingCore> core, StoredObject folder);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT SetProps(ULONG count, LPSPropValue values, LPSPropProblemArray* problems) override;
  HRESULT DeleteProps(LPSPropTagArray tags, LPSPropProblemArray* problems) override;
  HRESULT SaveChanges(ULONG flags) override;
  HRESULT SetReadFlag(ULONG flags) override;

 protected:
  Result<PropertyMap> CurrentProperties() override;

 private:
  MapiMessage(std::shared_ptr<MessagingCore> core, std::optional<StoredObject> message,
              StoredObject folder);

  std::mutex mutex;
  // The stored message; none until a new one is saved.
  std::optional<StoredObject> message;
  // The folder a new message is saved in.
  StoredObject folder;
  std::map<ULONG, Property> changed;
  std::set<ULONG> removed;
};

}  // namespace corv::device
