// SoakTally: what the device's journal tells of a soak so far, read on as it grows:
// the SMS the rule client handled, the mails the transport stored, the notifications
// the service raised, and every one of them seen twice. Used by one thread.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <set>
#include <string>

#include "device/system/files/Journal.h"

namespace corv::soak {

struct SoakCounts {
  std::size_t smsArrived = 0;
  // Deleted by the rule client: each SMS's text once.
  std::size_t smsHandled = 0;
  // Shown to the rule client and kept: none of the soak's SMS should be.
  std::size_t smsKept = 0;
  std::size_t syncRequests = 0;
  std::size_t syncFailures = 0;
  // MailReceived, each subject once.
  std::size_t mailsStored = 0;
  // The sound of a new mail: the service plays it once for each record it adds.
  std::size_t notifications = 0;
  // The viewer started for a new record.
  std::size_t viewerStarts = 0;
  // An SMS deleted twice, a mail stored twice.
  std::size_t smsTwice = 0;
  std::size_t mailsTwice = 0;

  // More notifications than mails stored: a mail announced twice.
  std::size_t NotifiedTwice() const {
    return notifications > mailsStored ? notifications - mailsStored : 0;
  }
  std::size_t Doubled() const { return smsTwice + mailsTwice + NotifiedTwice(); }
  // Grows with every event the soak waits for; the watchdog looks at it.
  std::size_t Progress() const {
    return smsArrived + smsHandled + smsKept + syncRequests + syncFailures + mailsStored +
           notifications + viewerStarts;
  }
};

class SoakTally {
 public:
  SoakTally(const std::filesystem::path& journal, std::string viewerPath);

  // Reads what was added to the journal since the last call.
  const SoakCounts& ReadOn();
  const SoakCounts& Counts() const { return counts; }
  // The journal's last lines, as they stand.
  const std::deque<std::string>& LastLines() const { return lastLines; }

 private:
  device::JournalReader reader;
  std::string viewerPath;
  SoakCounts counts;
  std::set<std::string> handledTexts;
  std::set<std::string> storedSubjects;
  std::deque<std::string> lastLines;
};

}  // namespace corv::soak
