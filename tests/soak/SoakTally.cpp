/*
 * Sorts each new journal line by its event and adds it to running totals. Two sets remember the
 * SMS texts and mail subjects seen, which is how a repeat is told from a first; they last as long
 * as the tally, so a repeat is found across reads too.
 */
#include "soak/SoakTally.h"

namespace corv::soak {

namespace {
constexpr std::size_t kLastLines = 20;
}

SoakTally::SoakTally(const std::filesystem::path& journal, std::string viewerPath)
    : reader(journal), viewerPath(std::move(viewerPath)) {}

const SoakCounts& SoakTally::ReadOn() {
  for (device::JournalLine& line : reader.ReadOn()) {
    const auto& entry = line.entry;
    std::string event = entry.value("event", std::string());
    if (event == "SmsArrived") {
      ++counts.smsArrived;
    } else if (event == "SmsDeleted") {
      if (handledTexts.insert(entry.value("text", std::string())).second) {
        ++counts.smsHandled;
      } else {
        ++counts.smsTwice;
      }
    } else if (event == "SmsDelivered") {
      ++counts.smsKept;
    } else if (event == "MailSyncMessages") {
      ++counts.syncRequests;
    } else if (event == "MailSyncFailed") {
      ++counts.syncFailures;
    } else if (event == "MailReceived") {
      if (storedSubjects.insert(entry.value("subject", std::string())).second) {
        ++counts.mailsStored;
      } else {
        ++counts.mailsTwice;
      }
    } else if (event == "PlaySound") {
      ++counts.notifications;
    } else if (event == "ProcessStart" && entry.value("path", std::string()) == viewerPath) {
      ++counts.viewerStarts;
    }
    // Moved only after the entry has been evaluated. Lines of events that aren't counted are kept
    // as well, for the report of a stall.
    lastLines.push_back(std::move(line.text));
    if (lastLines.size() > kLastLines) lastLines.pop_front();
  }
  return counts;
}

}  // namespace corv::soak
