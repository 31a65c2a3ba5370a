/*
 * Sends a stretch's SMS from several threads that run until their share is used up. The
 * constructor starts the threads, Send walks one thread's share and places each SMS's mails before
 * it runs the program, and Fail keeps the first error for the report. The counters are atomic, so
 * the watching thread can poll them; only the text needs the mutex.
 */
#include "soak/SmsSenders.h"

#include "support/Corvdevice.h"

namespace corv::soak {

namespace {
constexpr const char* kAlertSender = "alerts@mail.example";
}

std::string SmsText(std::size_t number) {
  return "You have new mail, notice " + std::to_string(number);
}

std::string MailSubject(std::size_t number) { return "soak mail " + std::to_string(number); }

SmsSenders::SmsSenders(const test::TempDevice& device, const device::MailServer& server,
                       Stretch stretch, std::size_t processes)
    : device(device), server(server), stretch(stretch), processes(processes) {
  // With fewer SMS than processes, fewer threads start, and Done compares against that smaller
  // number.
  for (std::size_t p = 0; p < processes && stretch.firstSms + p < stretch.endSms; ++p)
    threads.emplace_back([this, p] { Send(this->stretch.firstSms + p); });
}

SmsSenders::~SmsSenders() = default;

std::string SmsSenders::FirstFailure() const {
  std::lock_guard lock(mutex);
  return firstFailure;
}

void SmsSenders::Fail(const std::string& what) {
  ++failures;
  std::lock_guard lock(mutex);
  if (firstFailure.empty()) firstFailure = what;
}

void SmsSenders::Send(std::size_t first) {
  const std::size_t smsCount = stretch.endSms - stretch.firstSms;
  const std::size_t mailCount = stretch.endMail - stretch.firstMail;
  // The threads interleave: with 8 processes, the one starting at 3 takes 3, 11, 19.
  for (std::size_t sms = first; sms < stretch.endSms; sms += processes) {
    std::size_t index = sms - stretch.firstSms;
    // Integer division spreads the mails without gap or overlap: 25 mails over 10 SMS give index 0
    // mails 0 and 1, index 1 mails 2 to 4.
    for (std::size_t mail = stretch.firstMail + index * mailCount / smsCount;
         mail < stretch.firstMail + (index + 1) * mailCount / smsCount; ++mail) {
      auto placed = server.Arrive("From: ann@example.com\r\nSubject: " + MailSubject(mail) +
                                  "\r\n\r\nBody " + std::to_string(mail) + "\r\n");
      if (!placed) Fail("mail " + std::to_string(mail) + ": " + placed.ErrorMessage());
    }
    test::ProgramRun run = test::Corvdevice(device, {"sms", kAlertSender, SmsText(sms)});
    if (run.exitCode != 0 || run.out.find("deleted by the rule client") == std::string::npos ||
        run.out.find("send/receive of Work started") == std::string::npos) {
      Fail("SMS " + std::to_string(sms) + ": exit " + std::to_string(run.exitCode) + ": " +
           run.out + run.err);
    }
    ++sent;
  }
  ++finished;
}

}  // namespace corv::soak
