/*
 * Maps thread ids to message queues and ties each queue's place here to its thread's life.
 * OfCurrentThread makes a missing queue and records it in a thread-local list; when the thread
 * ends, that list's destructor calls Remove on each registry still alive.
 */
#include "device/system/kernel/QueueRegistry.h"

#include <unistd.h>

#include <utility>
#include <vector>

namespace corv::device {
namespace {

// The registries in which the thread has a queue; the queues go when the thread ends.
class ThreadQueuesCleanup {
 public:
  ~ThreadQueuesCleanup() {
    for (auto& [registry, threadId] : entries) {
      if (auto alive = registry.lock()) alive->Remove(threadId);
    }
  }
  void Add(std::weak_ptr<QueueRegistry> registry, DWORD threadId) {
    entries.emplace_back(std::move(registry), threadId);
  }

 private:
  std::vector<std::pair<std::weak_ptr<QueueRegistry>, DWORD>> entries;
};

thread_local ThreadQueuesCleanup cleanup;

}  // namespace

std::shared_ptr<ThreadQueue> QueueRegistry::Find(DWORD threadId) {
  std::lock_guard lock(mutex);
  auto found = queues.find(threadId);
  return found == queues.end() ? nullptr : found->second;
}

std::vector<DWORD> QueueRegistry::ThreadIds() {
  std::lock_guard lock(mutex);
  std::vector<DWORD> ids;
  for (const auto& [threadId, queue] : queues) ids.push_back(threadId);
  return ids;
}

std::shared_ptr<ThreadQueue> QueueRegistry::OfCurrentThread() {
  DWORD self = static_cast<DWORD>(::gettid());
  std::shared_ptr<ThreadQueue> queue;
  {
    std::lock_guard lock(mutex);
    if (auto found = queues.find(self); found != queues.end()) return found->second;
    queue = std::make_shared<ThreadQueue>();
    queues.emplace(self, queue);
  }
  // Reached only when a queue was made, so repeated lookups add no records; the weak pointer needs
  // a registry held by shared_ptr.
  cleanup.Add(weak_from_this(), self);
  return queue;
}

void QueueRegistry::Remove(DWORD threadId) {
  std::shared_ptr<ThreadQueue> removed;
  {
    std::lock_guard lock(mutex);
    auto found = queues.find(threadId);
    // The queue may already be gone when the thread's own cleanup runs.
    if (found == queues.end()) return;
    removed = std::move(found->second);
    queues.erase(found);
  }
  // Others may still hold the queue; closing it makes their posts fail.
  auto undelivered = removed->Close();
}

}  // namespace corv::device
