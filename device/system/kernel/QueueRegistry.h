// QueueRegistry: the message queues of the threads of one DeviceMessageQueue, by
// thread id. A thread's queue is made on its first use (or by the kernel before the
// thread's routine runs) and removed when the thread ends: a thread-local record of
// every registry the thread has a queue in removes it, so also threads that the
// kernel did not start lose their queue when they end.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "device/system/kernel/ThreadQueue.h"
#include "platform/Types.h"

namespace corv::device {

class QueueRegistry : public std::enable_shared_from_this<QueueRegistry> {
 public:
  // The queue of the thread; null when it has none.
  std::shared_ptr<ThreadQueue> Find(DWORD threadId);
  // The threads that have a queue.
  std::vector<DWORD> ThreadIds();
  // The calling thread's queue, made when it has none.
  std::shared_ptr<ThreadQueue> OfCurrentThread();
  // Closes and removes the thread's queue; its undelivered calls are destroyed here,
  // outside the registry's lock.
  void Remove(DWORD threadId);

 private:
  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

}  // namespace corv::device
