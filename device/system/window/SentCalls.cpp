#include "device/system/window/SentCalls.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <vector>

#include "base/UniqueResource.h"
#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/window/ThreadCall.h"

namespace corv::device {

// What has been sent to one thread, and the bell that wakes it while it waits.
struct SentCalls::Inbox {
  std::mutex mutex;
  std::deque<std::weak_ptr<Job>> jobs;
  UniqueFd bell{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};

  void Ring() {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(bell.Get(), &one, sizeof(one));
  }
  void Quieten() {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t read = ::read(bell.Get(), &count, sizeof(count));
  }
};

// One sent call. The thread's queue holds it; its inbox only looks at it. It wakes
// the sender when it has run, or when it goes without having run.
struct SentCalls::Job {
  std::function<LRESULT()> call;
  std::promise<LRESULT> promise;
  std::atomic<bool> taken = false;
  std::shared_ptr<Inbox> sender;

  ~Job() {
    if (taken || sender == nullptr) return;
    // The result is broken before the sender is woken, so that it finds it so.
    promise.set_exception(
        std::make_exception_ptr(std::future_error(std::future_errc::broken_promise)));
    sender->Ring();
  }
  void Run() {
    if (taken.exchange(true)) return;
    promise.set_value(call());
    sender->Ring();
  }
};

SentCalls::SentCalls(DeviceMessageQueue& queues) : queues(queues) {}

SentCalls::~SentCalls() = default;

std::shared_ptr<SentCalls::Inbox> SentCalls::InboxOf(DWORD threadId) {
  std::lock_guard lock(mutex);
  std::shared_ptr<Inbox>& inbox = inboxes[threadId];
  if (inbox == nullptr) {
    // Threads come and go: the inboxes of those that ended go with the next new one.
    std::erase_if(inboxes, [&](const auto& entry) {
      return entry.first != threadId && entry.second.use_count() == 1 &&
             !queues.HasQueue(entry.first);
    });
    inbox = std::make_shared<Inbox>();
  }
  return inbox;
}

std::optional<std::future<LRESULT>> SentCalls::Deliver(DWORD threadId,
                                                       std::function<LRESULT()> call) {
  auto job = std::make_shared<Job>();
  job->call = std::move(call);
  job->sender = InboxOf(CurrentThreadId());
  std::future<LRESULT> result = job->promise.get_future();
  std::shared_ptr<Inbox> receiver = InboxOf(threadId);
  {
    std::lock_guard lock(receiver->mutex);
    std::erase_if(receiver->jobs, [](const std::weak_ptr<Job>& each) { return each.expired(); });
    receiver->jobs.push_back(job);
  }
  if (!queues.PostCall(threadId, [job] { job->Run(); })) {
    job->taken = true;
    return std::nullopt;
  }
  receiver->Ring();
  return result;
}

void SentCalls::RunSent(Inbox& inbox) {
  while (true) {
    std::shared_ptr<Job> job;
    {
      std::lock_guard lock(inbox.mutex);
      while (!inbox.jobs.empty() && job == nullptr) {
        job = inbox.jobs.front().lock();
        inbox.jobs.pop_front();
      }
    }
    if (job == nullptr) return;
    job->Run();
  }
}

std::optional<LRESULT> SentCalls::Await(std::future<LRESULT>& result) {
  std::shared_ptr<Inbox> inbox = InboxOf(CurrentThreadId());
  while (true) {
    RunSent(*inbox);
    if (result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
    pollfd waiting{inbox->bell.Get(), POLLIN, 0};
    if (::poll(&waiting, 1, -1) > 0) inbox->Quieten();
  }
  try {
    return result.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

void SentCalls::AwaitReadable(int fd) {
  std::shared_ptr<Inbox> inbox = InboxOf(CurrentThreadId());
  while (true) {
    RunSent(*inbox);
    pollfd waiting[2] = {{fd, POLLIN, 0}, {inbox->bell.Get(), POLLIN, 0}};
    int ready = ::poll(waiting, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || waiting[0].revents != 0) return;
    if (waiting[1].revents != 0) inbox->Quieten();
  }
}

}  // namespace corv::device
