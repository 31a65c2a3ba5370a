// MailTransport: the running device's mail transport. One thread runs the
// send/receive requests that any process of the device made (MailSyncMessages),
// oldest first, so that the requests of one account run in the order they were
// made; those made while the device was down run once the services loaded at boot
// have started, when the host starts the transport. It wakes when a
// request is made and, to be safe, once a minute.
#pragma once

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
  void RunPending();

  device::Device& device;
  WorkerThread worker;
};

}  // namespace corv::host
