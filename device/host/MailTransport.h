// MailTransport: the running device's mail transport. It runs the send/receive
// requests that any process of the device made (MailSyncMessages): each account's
// on a thread of its own, oldest first, so that the requests of one account run in
// the order they were made and a slow or silent server of one account never holds
// up another's; those made while the device was down run once the services loaded
// at boot have started, when the host starts the transport. It looks when a request
// is made and, to be safe, once a minute.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "device/host/WorkerThread.h"
#include "device/system/Device.h"

namespace corv::host {

class MailTransport {
 public:
  explicit MailTransport(device::Device& device);
  ~MailTransport();

  void Start();
  void Stop();
  // A request was made: look now.
  void Wake();

 private:
  // Wakes the thread of every account that has requests, starting the ones missing.
  void Dispatch();
  // Runs the account's requests until none is left.
  void RunAccount(const std::u16string& account);

  device::Device& device;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::map<std::u16string, std::unique_ptr<WorkerThread>> accounts;
  WorkerThread dispatcher;
};

}  // namespace corv::host
