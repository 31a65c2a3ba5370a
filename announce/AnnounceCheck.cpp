/*
 * Tries the announcing chain once and prints what it finds, without sending an SMS. CheckAnnouncer
 * tests the phone number, reads the phone's settings file once, then runs CheckMailbox on each
 * configured mailbox and, when settings were read, CheckFilters for the same mailbox. A failed
 * part turns the overall result false but does not end the run, so one run reports the findings of
 * all mailboxes.
 */
#include "announce/AnnounceCheck.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include "announce/GammuInject.h"
#include "announce/ImapIdleSession.h"
#include "announce/SmsText.h"
#include "settings/SettingsFile.h"
#include "smstrigger/FilterMatch.h"
#include "text/Utf.h"

namespace corv::announce {
namespace {

bool CheckMailbox(const AnnounceConfig& config, const MailboxConfig& mailbox, std::ostream& out) {
  // Open asks for a stop flag; this one stays false for the whole check.
  std::atomic<bool> stop = false;
  auto session = ImapIdleSession::Open(mailbox, config.timeout, stop);
  if (!session) {
    out << mailbox.account << ": cannot log in: " << session.ErrorMessage() << "\n";
    return false;
  }
  auto folder = (*session)->Select(mailbox.folder);
  if (!folder) {
    out << mailbox.account << ": logs in, but " << folder.ErrorMessage() << "\n";
    return false;
  }
  bool works = true;
  if ((*session)->CanIdle()) {
    // Only 200 ms, since the question is whether IDLE is accepted, not whether mail arrives.
    auto idle = (*session)->Idle(std::chrono::milliseconds(200));
    if (!idle) {
      out << mailbox.account << ": logs in, but IDLE fails: " << idle.ErrorMessage() << "\n";
      works = false;
    } else {
      out << mailbox.account << ": logs in, selects " << mailbox.folder << " and IDLEs\n";
    }
  } else {
    // Lacking IDLE is no failure, so works stays true. Dividing by 1000.0 keeps fractions: 1500 ms
    // prints as 1.5.
    out << mailbox.account << ": logs in and selects " << mailbox.folder
        << "; the server has no IDLE, so it is asked every " << config.pollInterval.count() / 1000.0
        << " s\n";
  }
  (*session)->Logout();
  return works;
}

// Whether the SMS of the mailbox starts a send/receive of an account of the file.
bool CheckFilters(const AnnounceConfig& config, const MailboxConfig& mailbox,
                  const std::string& corvane, const CheckOptions& options, std::ostream& out) {
  // A sample of one mail from "Someone", composed by the same ComposeSmsText as a real
  // announcement. A filter that depends on the real sender or count may judge a later SMS
  // differently.
  std::string text = ComposeSmsText(config.text, mailbox.account, 1, "Someone");
  std::u16string sender = ToUtf16(options.smsSender);
  std::u16string wide = ToUtf16(text);
  std::vector<std::string> taking;
  ReadResult read = SettingsFile::ParseAccounts(corvane, AccountSelection::AutoReceive,
                                                [&](const AccountSettings& account) {
                                                  if (AccountTakesSms(account, sender, wide))
                                                    taking.push_back(ToUtf8(*account.name));
                                                });
  if (read != ReadResult::Success) {
    out << options.corvaneFile << " is no settings file of Corvane\n";
    return false;
  }
  // One taking account is enough, and it need not bear the mailbox's name; the names are printed
  // for the reader to compare.
  if (taking.empty()) {
    out << mailbox.account << ": the SMS \"" << text << "\" from " << options.smsSender
        << " passes the filters of no account that receives automatically\n";
    return false;
  }
  out << mailbox.account << ": the SMS \"" << text << "\" starts a send/receive of";
  for (const std::string& name : taking) out << " \"" << name << "\"";
  out << "\n";
  return true;
}

}  // namespace

int CheckAnnouncer(const AnnounceConfig& config, const CheckOptions& options, std::ostream& out) {
  bool works = true;
  if (!IsPhoneNumber(config.phone)) {
    out << "phone " << config.phone << " is not a phone number\n";
    works = false;
  }
  std::string corvane;
  if (!options.corvaneFile.empty()) {
    std::ifstream in(options.corvaneFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    corvane = bytes.str();
    if (!in) {
      out << "cannot read " << options.corvaneFile << "\n";
      works = false;
    }
  }
  for (const MailboxConfig& mailbox : config.mailboxes) {
    // The call stands left of && so that it runs even when works is already false; the other way
    // round, a bad phone number would skip every mailbox.
    works = CheckMailbox(config, mailbox, out) && works;
    if (!options.corvaneFile.empty() && !corvane.empty())
      works = CheckFilters(config, mailbox, corvane, options, out) && works;
  }
  out << (works ? "the road works\n" : "the road does not work yet\n");
  return works ? 0 : 1;
}

}  // namespace corv::announce
