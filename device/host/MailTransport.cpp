/*
 * Turns queued send/receive requests into work on threads: the dispatcher's callback reads the
 * queue in Dispatch and starts or wakes one worker per account, and the worker's RunAccount takes
 * that account's requests until none is left. A worker is told just its account and finds the
 * requests in the queue itself. The flag `stopping` ends both paths, and the mutex guards the map
 * of workers.
 */
#include "device/host/MailTransport.h"

#include <chrono>
#include <iostream>

#include "device/system/messaging/MailConnection.h"
#include "device/system/messaging/MailSendReceive.h"
#include "device/system/messaging/MailSyncQueue.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::host {
namespace {

constexpr auto kLookAgain = std::chrono::seconds(60);
// An account's thread sleeps until it is woken.
constexpr auto kSleepUntilWoken = std::chrono::hours(24);

}  // namespace

MailTransport::MailTransport(device::Device& device)
    : device(device), dispatcher([this] {
        Dispatch();
        return std::chrono::milliseconds(kLookAgain);
      }) {}

MailTransport::~MailTransport() { Stop(); }

void MailTransport::Start() {
  stopping = false;
  device::MailConnection::AbortAll(false);
  dispatcher.Start();
}

void MailTransport::Stop() {
  // The flag goes up before the lock is taken: a Dispatch that gets the lock first has its workers
  // swapped out and stopped below, one that gets it later sees the flag and adds none.
  stopping = true;
  device::MailConnection::AbortAll(true);
  dispatcher.Stop();
  std::map<std::u16string, std::unique_ptr<WorkerThread>> ending;
  {
    std::lock_guard lock(mutex);
    ending.swap(accounts);
  }
  for (auto& [account, worker] : ending) worker->Stop();
}

void MailTransport::Wake() { dispatcher.Wake(); }

void MailTransport::Dispatch() {
  auto pending = device.SyncQueue().Pending();
  if (!pending) {
    std::cerr << "mail transport: " << pending.ErrorMessage() << "\n";
    return;
  }
  std::lock_guard lock(mutex);
  if (stopping) return;
  for (const device::MailSyncRequest& request : *pending) {
    // Names that differ in letter case only name one store: one thread runs them.
    auto& worker = accounts[ToLowerCase(request.account)];
    if (!worker) {
      // The worker keeps the spelling of the request that started it, so RunAccount has to compare
      // names without regard to case.
      worker = std::make_unique<WorkerThread>([this, account = request.account] {
        RunAccount(account);
        return std::chrono::milliseconds(kSleepUntilWoken);
      });
      worker->Start();
    } else {
      worker->Wake();
    }
  }
}

void MailTransport::RunAccount(const std::u16string& account) {
  device::MailSendReceive sendReceive(device);
  while (!stopping) {
    // Read anew each round, so a request added during a long run is found without another wake.
    auto pending = device.SyncQueue().Pending();
    if (!pending) {
      std::cerr << "mail transport: " << pending.ErrorMessage() << "\n";
      return;
    }
    const device::MailSyncRequest* request = nullptr;
    for (const device::MailSyncRequest& candidate : *pending) {
      if (EqualsIgnoreCase(candidate.account, account)) {
        request = &candidate;
        break;
      }
    }
    if (request == nullptr) return;
    auto notes = sendReceive.Run(request->account);
    // Cut short by the device's stop, the request runs again at the next boot.
    if (stopping) return;
    if (!notes) {
      std::cerr << "mail transport: send/receive of \"" << ToUtf8(request->account)
                << "\" not run: " << notes.ErrorMessage() << "\n";
    } else {
      for (const std::string& note : *notes) {
        std::cerr << "mail transport: " << ToUtf8(request->account) << ": " << note << "\n";
      }
    }
    // A request leaves the queue after its run, even when that run failed, so a failure is
    // reported once and not repeated. If it cannot be removed the loop ends, since the next round
    // would find and run the same request again.
    if (auto removed = device.SyncQueue().Remove(request->id); !removed) {
      std::cerr << "mail transport: " << removed.ErrorMessage() << "\n";
      return;
    }
  }
}

}  // namespace corv::host
