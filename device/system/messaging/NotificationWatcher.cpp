/*
 * Turns the stores' change log into calls on advise sinks. Advise records a subscription and
 * starts the listener if none runs; the listener's callback runs DeliverNew, which reads the
 * changes after lastSeq, matches them against the subscriptions and posts a call to the advising
 * thread. The posted call looks its subscription up again by connection number before it touches
 * the sink. Where both mutexes are held together, threadMutex is taken first; DeliverNew takes
 * just the subscriptions' one.
 */
#include "device/system/messaging/NotificationWatcher.h"

#include <unistd.h>

#include <algorithm>

#include "device/system/kernel/DeviceMessageQueue.h"

namespace corv::device {
namespace {

// One notification with the identifiers it points to.
struct Batch {
  EntryId entryId;
  EntryId parentId;
  EntryId oldEntryId;
  EntryId oldParentId;
  NOTIFICATION notification;

  // The notification points into this object's own identifiers, so a Batch has to stay where it
  // was built; a copy would point at the bytes of the first.
  explicit Batch(const StoreChange& change)
      : entryId(change.entryId),
        parentId(change.parentId),
        oldEntryId(change.oldEntryId),
        oldParentId(change.oldParentId) {
    notification.ulEventType = change.event;
    OBJECT_NOTIFICATION& object = notification.info.obj;
    object.ulObjType = change.objectType;
    Point(entryId, object.cbEntryID, object.lpEntryID);
    Point(parentId, object.cbParentID, object.lpParentID);
    Point(oldEntryId, object.cbOldID, object.lpOldID);
    Point(oldParentId, object.cbOldParentID, object.lpOldParentID);
  }

  static void Point(EntryId& id, ULONG& size, LPENTRYID& pointer) {
    size = static_cast<ULONG>(id.size());
    pointer = id.empty() ? nullptr : reinterpret_cast<LPENTRYID>(id.data());
  }
};

// An empty filter takes every change of the store. A move from folder A to folder B concerns a
// filter on either one, through oldParentId or parentId.
bool Concerns(const EntryId& filter, const StoreChange& change) {
  if (filter.empty()) return true;
  for (const EntryId* id : {&change.entryId, &change.parentId, &change.oldParentId}) {
    if (!id->empty() && SameEntryId(filter, *id)) return true;
  }
  return false;
}

}  // namespace

// The reference is taken under the lock, so an Unadvise on another thread cannot release the sink
// between the lookup and the call.
ComPtr<IMAPIAdviseSink> NotificationWatcher::Subscriptions::SinkOf(ULONG connection) {
  std::lock_guard lock(mutex);
  for (const Advice& advice : advices) {
    if (advice.connection == connection) return advice.sink;
  }
  return {};
}

NotificationWatcher::NotificationWatcher(std::shared_ptr<SqliteMessageStores> stores,
                                         std::filesystem::path runDir, DeviceMessageQueue& queues)
    : stores(std::move(stores)),
      runDir(std::move(runDir)),
      queues(queues),
      subscriptions(std::make_shared<Subscriptions>()) {}

// The listener's callback uses this object, so it is ended before the members go.
NotificationWatcher::~NotificationWatcher() { Stop(); }

Result<ULONG> NotificationWatcher::Advise(std::int64_t storeId, EntryId filter, ULONG mask,
                                          IMAPIAdviseSink* sink) {
  // Read before subscribing: with the log at 40, change 40 is not delivered to this sink and 41
  // is.
  auto now = stores->LastChange();
  if (!now) return Error{now.ErrorMessage()};
  // The thread needs a queue for the batches before the first one can be posted.
  MSG ignored;
  queues.PeekMessageW(&ignored, nullptr, 0, 0, PM_NOREMOVE);
  std::lock_guard threadLock(threadMutex);
  if (!listener) StartLocked(*now);
  std::lock_guard lock(subscriptions->mutex);
  Advice advice;
  // Counted under the subscriptions' mutex; the first connection is 1.
  advice.connection = ++lastConnection;
  advice.storeId = storeId;
  advice.filter = std::move(filter);
  advice.mask = mask;
  advice.sink = ComPtr<IMAPIAdviseSink>(sink);
  advice.threadId = static_cast<DWORD>(::gettid());
  advice.fromSeq = *now;
  subscriptions->advices.push_back(std::move(advice));
  return lastConnection;
}

bool NotificationWatcher::Unadvise(ULONG connection) {
  // Declared before the lock, so it is destroyed after the unlock: a sink's last Release may run
  // its own code, which must not find the mutex held.
  ComPtr<IMAPIAdviseSink> released;
  std::lock_guard lock(subscriptions->mutex);
  auto& advices = subscriptions->advices;
  auto found = std::find_if(advices.begin(), advices.end(),
                            [&](const Advice& advice) { return advice.connection == connection; });
  if (found == advices.end()) return false;
  released = std::move(found->sink);
  advices.erase(found);
  return true;
}

void NotificationWatcher::StartLocked(std::int64_t fromSeq) {
  // Set before the listener exists, since its callback reads it.
  lastSeq = fromSeq;
  listener = std::make_unique<ChangeListener>(runDir, [this](const std::string& bell) {
    // An empty name is the listener's own look now and then, for a ring that was lost.
    if (bell.empty() || bell == kMessagingBell) DeliverNew();
  });
}

void NotificationWatcher::Stop() {
  {
    std::lock_guard threadLock(threadMutex);
    listener.reset();
  }
  std::vector<Advice> ended;
  {
    // The subscriptions are swapped out under the lock and their sinks released after it, as in
    // Unadvise.
    std::lock_guard lock(subscriptions->mutex);
    ended.swap(subscriptions->advices);
  }
}

void NotificationWatcher::DeliverNew() {
  auto changes = stores->ChangesAfter(lastSeq);
  // lastSeq stays as it was, so the next ring reads the same changes again.
  if (!changes) return;
  for (const StoreChange& change : *changes) {
    lastSeq = change.seq;
    // Filled under the lock and posted after it, so that no queue is entered with the mutex held.
    std::vector<std::pair<DWORD, std::function<void()>>> posts;
    {
      std::lock_guard lock(subscriptions->mutex);
      for (const Advice& advice : subscriptions->advices) {
        if (advice.storeId != change.storeId || (advice.mask & change.event) == 0 ||
            change.seq <= advice.fromSeq || !Concerns(advice.filter, change)) {
          continue;
        }
        auto batch = std::make_shared<Batch>(change);
        // The batch holds no reference to the sink: a sink whose advise ended before
        // the batch is dispatched may be gone.
        posts.emplace_back(advice.threadId, [batch, connection = advice.connection,
                                             weakSubscriptions = std::weak_ptr(subscriptions)] {
          auto alive = weakSubscriptions.lock();
          if (!alive) return;
          // The mutex is free again during OnNotify, so a sink may call Unadvise from inside it.
          if (ComPtr<IMAPIAdviseSink> sink = alive->SinkOf(connection)) {
            sink->OnNotify(1, &batch->notification);
          }
        });
      }
    }
    for (auto& [threadId, call] : posts) queues.PostCall(threadId, std::move(call));
  }
}

}  // namespace corv::device
