#include "service/ServiceWorker.h"

#include <new>

#include "base/SystemNames.h"
#include "messaging/MessagingLogon.h"
#include "platform/Kernel.h"
#include "platform/MessageQueue.h"
#include "service/AccountMonitoring.h"

namespace corv {
namespace {

// The shell sets its event once; a service started before that stays idle.
bool ShellIsReady(Kernel& kernel) {
  KernelHandle ready =
      OwnHandle(kernel, kernel.OpenEventW(EVENT_ALL_ACCESS, FALSE, names::kShellReadyEvent));
  return ready && kernel.WaitForSingleObject(ready.Get(), 0) == WAIT_OBJECT_0;
}

// Runs until the quit message. A fetch that fails ends the loop as well: it would
// fail again at once, and the worker would spin instead of tearing down.
void PumpMessages(MessageQueue& queue) {
  MSG message;
  while (queue.GetMessageW(&message, nullptr, 0, 0) > 0) {
    queue.TranslateMessage(&message);
    queue.DispatchMessageW(&message);
  }
}

// Unsubscribes and releases each store before its watcher goes, in list order.
void TearDown(WatcherList& watchers) {
  for (auto& watcher : watchers) {
    if (watcher->connection != 0) watcher->store->Unadvise(watcher->connection);
    watcher->connection = 0;
    watcher->store.Reset();
    watcher.reset();
  }
  watchers.clear();
}

}  // namespace

DWORD RunServiceWorker(const ServiceContext& service) {
  const Platform& platform = service.platform;
  MessagingLogon logon(*platform.messaging);
  if (!ShellIsReady(*platform.kernel)) {
    logon.Logoff();
    return 0;
  }
  WatcherList watchers;
  try {
    // Whatever the setup managed is watched; its result changes nothing here.
    SetUpAccountMonitoring(service, logon, watchers);
  } catch (const std::bad_alloc&) {
    // Out of memory while setting up: the loop runs with the watchers made so far.
  }
  PumpMessages(*platform.queue);
  TearDown(watchers);
  logon.Logoff();
  return 1;
}

ServiceWorker::~ServiceWorker() { Stop(); }

void ServiceWorker::Start(const Platform& platform, std::u16string libraryPath) {
  if (IsRecorded()) return;
  service = std::make_unique<ServiceContext>(ServiceContext{platform, std::move(libraryPath)});
  DWORD id = 0;
  HANDLE started = platform.kernel->CreateThread(nullptr, 0, &ServiceWorker::Routine, this, 0, &id);
  thread = OwnHandle(*platform.kernel, started);
  threadId = thread ? id : 0;
  if (!thread) service.reset();
}

void ServiceWorker::Stop() {
  if (!IsRecorded()) return;
  const Platform& platform = service->platform;
  // A worker that ended idle has no queue any more; the post fails and the wait
  // returns at once.
  platform.queue->PostThreadMessageW(threadId, WM_QUIT, 0, 0);
  platform.kernel->WaitForSingleObject(thread.Get(), INFINITE);
  thread.Reset();
  threadId = 0;
  service.reset();
}

DWORD ServiceWorker::Routine(LPVOID worker) {
  return RunServiceWorker(*static_cast<ServiceWorker*>(worker)->service);
}

}  // namespace corv
