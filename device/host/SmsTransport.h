// SmsTransport: the running device's SMS transport. Every SMS (the "sms" request of
// `corvdevice sms`) is delivered on the transport's own thread, which is where the
// rule clients run, one SMS after the other; the request waits for its outcome.
// The SMS kept while the device was stopped go first: an SMS that arrives while the
// device boots waits until HandOverKept has queued them. A rule client's library
// stays loaded while it is in use and for a grace period after its DllCanUnloadNow
// allows the unload, so that a burst of SMS loads it once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device/system/Device.h"
#include "device/system/control/ControlSocket.h"

namespace corv::device {
class SmsDelivery;
}

namespace corv::host {

class SmsTransport {
 public:
  static constexpr std::chrono::seconds kUnloadGrace{60};

  explicit SmsTransport(device::Device& device);
  ~SmsTransport();

  // Starts the thread; SMS wait for HandOverKept.
  void Start();
  // Shows the SMS kept while the device was stopped to the rule clients, ahead of any
  // SMS waiting, and from then on every SMS as it comes; called at boot once the
  // services have started.
  void HandOverKept();
  // A process kept an SMS while the transport did not take it: handed over now if the
  // boot's hand-over is past, else by that hand-over.
  void KeptSmsAdded();
  // Answers the SMS still waiting with a failure and ends the thread.
  void Stop();
  // {"op":"sms","from":...,"text":...} -> {"ok":true,"delivered":...,"by":...,"notes":[...],
  // "events":[the journal entries the delivery wrote, SmsArrived first]}
  device::ControlMessage Deliver(const device::ControlMessage& request);

 private:
  struct Job {
    // The kept SMS rather than one arriving.
    bool kept = false;
    std::u16string from;
    std::u16string text;
    std::promise<device::ControlMessage> answer;
  };

  void Run();
  void QueueKept();
  device::ControlMessage Handle(device::SmsDelivery& delivery, const Job& job);

  device::Device& device;
  std::mutex mutex;
  std::condition_variable queued;
  std::deque<Job> jobs;
  bool stopping = false;
  bool handedOver = false;
  std::thread thread;
};

}  // namespace corv::host
