// SmsSenders: one stretch of the soak's SMS, sent by a number of processes at once
// (`corvdevice sms`, as the modem's daemon runs it), each placing the mails that the
// SMS announces on the account's server just before it. Every mail is placed before
// an SMS that is sent after it, so a send/receive started after it takes it. The
// threads are joined by the destructor.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/system/messaging/MailServer.h"
#include "support/TempDevice.h"

namespace corv::soak {

// The texts the soak uses, numbered so that each one is known in the journal.
std::string SmsText(std::size_t number);
std::string MailSubject(std::size_t number);

struct Stretch {
  std::size_t firstSms = 0;
  std::size_t endSms = 0;
  std::size_t firstMail = 0;
  std::size_t endMail = 0;
};

class SmsSenders {
 public:
  SmsSenders(const test::TempDevice& device, const device::MailServer& server, Stretch stretch,
             std::size_t processes);
  ~SmsSenders();
  SmsSenders(const SmsSenders&) = delete;
  SmsSenders& operator=(const SmsSenders&) = delete;

  // SMS sent so far, answered or not.
  std::size_t Sent() const { return sent.load(); }
  bool Done() const { return finished.load() == threads.size(); }
  // SMS the device did not answer as handled, and what the first one printed.
  std::size_t Failures() const { return failures.load(); }
  std::string FirstFailure() const;

 private:
  void Send(std::size_t first);
  void Fail(const std::string& what);

  const test::TempDevice& device;
  const device::MailServer& server;
  Stretch stretch;
  std::size_t processes;
  std::atomic<std::size_t> sent{0};
  std::atomic<std::size_t> finished{0};
  std::atomic<std::size_t> failures{0};
  mutable std::mutex mutex;
  std::string firstFailure;
  std::vector<std::jthread> threads;
};

}  // namespace corv::soak
