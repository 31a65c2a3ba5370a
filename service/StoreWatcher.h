// StoreWatcher: the service's subscription to one message store, and the sink of
// that store's notifications. The worker's watcher list alone decides its lifetime,
// so AddRef and Release count nothing; the worker unsubscribes it before it destroys
// it. Every notification arrives on the worker thread, which alone touches the
// watcher, so nothing in it is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/ComPtr.h"
#include "platform/Mapi.h"
#include "service/ServiceContext.h"

namespace corv {

// The notifications the service subscribes to and acts on: created, deleted,
// modified, moved, copied.
inline constexpr ULONG kHandledEvents =
    fnevObjectCreated | fnevObjectDeleted | fnevObjectModified | fnevObjectMoved | fnevObjectCopied;

// An identifier's bytes as the caller gave them; none for a null pointer, whatever
// its count says.
std::span<const std::uint8_t> BytesOf(ULONG size, const ENTRYID* id);

class StoreWatcher final : public IMAPIAdviseSink {
 public:
  explicit StoreWatcher(const ServiceContext& service);
  // Releases the store, if it is still held, before anything else goes.
  ~StoreWatcher();
  StoreWatcher(const StoreWatcher&) = delete;
  StoreWatcher& operator=(const StoreWatcher&) = delete;

  // Answers no interface: nothing reaches the watcher but its store's notifications.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return 0; }
  ULONG Release() override { return 0; }
  // One batch of the store's notifications: auto send, auto download and the
  // new-mail alert, unless all activity is stopped. Always S_OK.
  ULONG OnNotify(ULONG count, LPNOTIFICATION notifications) override;

  const ServiceContext& Service() const { return service; }
  // Both identifiers name the same object, as the session compares them.
  bool SameEntry(ULONG size1, const void* id1, ULONG size2, const void* id2) const;

  // The store's display name, which is the account name.
  std::u16string accountName;
  ComPtr<IMsgStore> store;
  // The worker's session, borrowed from its logon.
  IMAPISession* logon = nullptr;
  // The advise connection; 0 while not subscribed.
  ULONG connection = 0;
  // Mail moved into this store's outbox is sent at once.
  bool autoSend = false;
  // The "ActiveSync" store's most recently created message, until its first change
  // is announced.
  std::optional<std::vector<std::uint8_t>> pendingEntryId;

 private:
  void Handle(const NOTIFICATION& notification);
  void SendIfOutgoing(const OBJECT_NOTIFICATION& object);
  void HandleMailStoreEvent(ULONG event, const OBJECT_NOTIFICATION& object, DWORD autoDownload,
                            DWORD alerts);
  void HandleActiveSyncEvent(ULONG event, const OBJECT_NOTIFICATION& object);
  void Trace(const char16_t* text) const;

  const ServiceContext& service;
};

// The worker's watchers, in the order the stores were listed.
using WatcherList = std::vector<std::unique_ptr<StoreWatcher>>;

}  // namespace corv
