// NotificationWatcher: the one thread of a process that delivers the message
// stores' changes to the advise sinks of that process. It starts with the first
// advise, sleeps on the change bell, reads the change log from where it stopped and
// posts each change as one batch to each sink that asked for it, on the thread that
// advised, through that thread's message queue; batches arrive in commit order. A
// sink is held (AddRef) while it is advised and during each call; a batch whose
// advise ended before the batch was dispatched is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/ComPtr.h"
#include "base/Result.h"
#include "base/UniqueResource.h"
#include "device/system/kernel/ChangeBell.h"
#include "device/system/messaging/SqliteMessageStores.h"
#include "platform/Mapi.h"

namespace corv::device {

class DeviceMessageQueue;

class NotificationWatcher {
 public:
  NotificationWatcher(std::shared_ptr<SqliteMessageStores> stores, std::filesystem::path runDir,
                      DeviceMessageQueue& queues);
  ~NotificationWatcher();
  NotificationWatcher(const NotificationWatcher&) = delete;
  NotificationWatcher& operator=(const NotificationWatcher&) = delete;

  // Subscribes sink, for the calling thread, to the changes of the store after now
  // whose event is in mask; with a filter, only those of that object or of the
  // messages of that folder. Gives the connection number.
  Result<ULONG> Advise(std::int64_t storeId, EntryId filter, ULONG mask, IMAPIAdviseSink* sink);
  // Ends a subscription; false when there is none of that number.
  bool Unadvise(ULONG connection);
  // Ends the thread and every subscription.
  void Stop();

 private:
  struct Advice {
    ULONG connection = 0;
    std::int64_t storeId = 0;
    EntryId filter;
    ULONG mask = 0;
    ComPtr<IMAPIAdviseSink> sink;
    DWORD threadId = 0;
    std::int64_t fromSeq = 0;
  };
  // The subscriptions, shared with the batches on their way so that a batch can tell
  // whether its subscription still holds.
  struct Subscriptions {
    std::mutex mutex;
    std::vector<Advice> advices;
    // The sink of a subscription that still holds, with a reference for the caller.
    ComPtr<IMAPIAdviseSink> SinkOf(ULONG connection);
  };

  void StartLocked(std::int64_t fromSeq);
  void DeliverNew();

  std::shared_ptr<SqliteMessageStores> stores;
  std::filesystem::path runDir;
  DeviceMessageQueue& queues;
  std::shared_ptr<Subscriptions> subscriptions;
  std::mutex threadMutex;
  // Read and written on the listener's thread only.
  std::int64_t lastSeq = 0;
  std::unique_ptr<ChangeListener> listener;
  ULONG lastConnection = 0;
};

}  // namespace corv::device
