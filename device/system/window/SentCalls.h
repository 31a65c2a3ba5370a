// SentCalls: messages sent to a window of another thread, of this process or from
// another process, as calls that the window's thread runs: in its message loop, or,
// as the platform handles sent messages, while it waits for the answer to a message
// it sent itself. A thread that waits for an answer therefore still answers what is
// sent to it, and two threads (or two processes) that send to each other do not
// deadlock. Each call runs once, on whichever of the two ways reaches it first.
// Thread-safe.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/WindowTypes.h"

namespace corv::device {

class DeviceMessageQueue;

class SentCalls {
 public:
  explicit SentCalls(DeviceMessageQueue& queues);
  ~SentCalls();
  SentCalls(const SentCalls&) = delete;
  SentCalls& operator=(const SentCalls&) = delete;

  // Hands the call to the thread. Its result comes through the future, which is
  // broken when the thread ends without running it; none when the thread has no
  // queue.
  std::optional<std::future<LRESULT>> Deliver(DWORD threadId, std::function<LRESULT()> call);
  // Waits for the result, running the calls sent to the calling thread meanwhile;
  // none when the call was never run.
  std::optional<LRESULT> Await(std::future<LRESULT>& result);
  // Waits until the descriptor can be read (or is closed by its peer), running the
  // calls sent to the calling thread meanwhile.
  void AwaitReadable(int fd);

 private:
  struct Inbox;
  struct Job;
  std::shared_ptr<Inbox> InboxOf(DWORD threadId);
  // Runs what was sent to the inbox's thread and is not yet run.
  static void RunSent(Inbox& inbox);

  DeviceMessageQueue& queues;
  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<Inbox>> inboxes;
};

}  // namespace corv::device
