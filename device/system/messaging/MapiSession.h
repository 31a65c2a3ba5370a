// MapiSession: one logon to the device's message stores. After Logoff it refuses
// every call; what was opened through it stays usable until released.
#pragma once

#include <atomic>

#include "device/system/messaging/MapiObject.h"

namespace corv::device {

class MapiSession final : public MapiObject<IMAPISession> {
 public:
  explicit MapiSession(std::shared_ptr<MessagingCore> core);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT GetMsgStoresTable(ULONG flags, IMAPITable** table) override;
  HRESULT OpenMsgStore(ULONG_PTR uiParam, ULONG cbEntryID, LPENTRYID entryID, LPCIID iid,
                       ULONG flags, IMsgStore** store) override;
  HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID entryID, LPCIID iid, ULONG flags, ULONG* objectType,
                    LPUNKNOWN* object) override;
  HRESULT CompareEntryIDs(ULONG cbEntryID1, LPENTRYID entryID1, ULONG cbEntryID2,
                          LPENTRYID entryID2, ULONG flags, ULONG* result) override;
  HRESULT Logoff(ULONG_PTR uiParam, ULONG flags, ULONG reserved) override;

 private:
  std::shared_ptr<MessagingCore> core;
  std::atomic<bool> loggedOff{false};
};

}  // namespace corv::device
