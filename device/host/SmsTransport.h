// SmsTransport: the running device's SMS transport. Every SMS (the "sms" request of
// `corvdevice sms`) is delivered on the transport's own thread, which is where the
// rule clients run, one SMS after the other; the request waits for its outcome. A
// rule client's library stays loaded while it is in use and for a grace period after
// its DllCanUnloadNow allows the unload, so that a burst of SMS loads it once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device/system/ControlSocket.h"
#include "device/system/Device.h"

namespace corv::device {
class SmsDelivery;
}

namespace corv::host {

class SmsTransport {
 public:
  static constexpr std::chrono::seconds kUnloadGrace{60};

  explicit SmsTransport(device::Device& device);
  ~SmsTransport();

  void Start();
  // Answers the SMS still waiting with a failure and ends the thread.
  void Stop();
  // {"op":"sms","from":...,"text":...} -> {"ok":true,"delivered":...,"by":...,"notes":[...]}
  device::ControlMessage Deliver(const device::ControlMessage& request);

 private:
  struct Job {
    std::u16string from;
    std::u16string text;
    std::promise<device::ControlMessage> answer;
  };

  void Run();
  device::ControlMessage Handle(device::SmsDelivery& delivery, const Job& job);

  device::Device& device;
  std::mutex mutex;
  std::condition_variable queued;
  std::deque<Job> jobs;
  bool stopping = false;
  std::thread thread;
};

}  // namespace corv::host
