#include "soak/SoakRun.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "device/system/Device.h"
#include "device/system/messaging/MailServer.h"
#include "settings/SettingsFile.h"
#include "soak/IgnoringUser.h"
#include "soak/SmsSenders.h"
#include "support/Corvdevice.h"

namespace corv::soak {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kSettingsKey = "HKCU\\Software\\Tessaline Corvane";
constexpr const char* kViewerPath = "\\Program Files\\Corvane\\CorvN.exe";

class SetupFailure : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

test::ProgramRun Checked(const test::TempDevice& device,
                         const std::vector<std::string>& arguments) {
  test::ProgramRun run = test::Corvdevice(device, arguments);
  if (run.exitCode != 0) throw SetupFailure("corvdevice " + arguments[0] + ": " + run.err);
  return run;
}

// Boots the device and installs Corvane; Work's SMS filter takes the soak's SMS, and
// a new mail shows the notification window and plays the sound. Vibration is off:
// its half second for every mail would be most of the soak's time.
void PrepareDevice(const test::TempDevice& device) {
  Checked(device, {"start"});
  Checked(device, {"install"});
  Checked(device, {"reg", "set", kSettingsKey, "ShowNotification", "--dword", "3"});
  Checked(device, {"reg", "set", kSettingsKey, "Disable", "--dword", "0"});
  device::Device& bound = device::BindThisDevice(device.Path(), "corv_soak");
  SettingsFile(bound.GetPlatform(), u"\\Program Files\\Corvane\\Corvane.exe")
      .WriteAccounts({{u"Work", u"alerts", u"new mail", std::vector<std::uint8_t>{1},
                       AccountMode::AutoReceive}});
}

// The lines of `mail list` for a store, one a message.
std::vector<std::string> Listed(const test::TempDevice& device, const std::string& store) {
  std::istringstream lines(test::Corvdevice(device, {"mail", "list", store}).out);
  std::vector<std::string> listed;
  for (std::string line; std::getline(lines, line);) listed.push_back(line);
  return listed;
}

// How often each soak mail is in Work's Inbox: missing ones, and those there twice.
void CountInbox(const test::TempDevice& device, std::size_t mails, SoakFindings& findings) {
  std::map<std::string, int> subjects;
  for (const std::string& line : Listed(device, "Work")) {
    // id, flags, status, sender, subject, time
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 5; ++i) std::getline(fields, field, '\t');
    ++subjects[field];
  }
  for (std::size_t mail = 0; mail < mails; ++mail) {
    int times = subjects[MailSubject(mail)];
    findings.mailsMissingFromInbox += times == 0;
    findings.mailsTwiceInInbox += times > 1;
  }
}

// The records left in the notification volume; a volume that cannot be read is a
// finding of its own, not an empty one.
std::size_t RecordsLeft(const test::TempDevice& device, SoakFindings& findings) {
  test::ProgramRun run = test::Corvdevice(device, {"cedb", "\\CVNotifications.vol"});
  if (run.exitCode != 0) findings.volumeUnreadable = run.err.empty() ? "cedb failed" : run.err;
  std::istringstream lines(run.out);
  std::size_t records = 0;
  for (std::string line; std::getline(lines, line);) records += line.rfind("record ", 0) == 0;
  return records;
}

// The host once the programs it started have ended: a copy of the viewer started
// while another closes looks for its window for some seconds before it ends.
ProcessSample AtRest(pid_t host) {
  auto deadline = Clock::now() + 60s;
  while (!ChildrenOf(host).empty() && Clock::now() < deadline) std::this_thread::sleep_for(100ms);
  return SampleProcess(host);
}

// The state of every process the soak and the device run, and the journal's end.
std::string StallState(pid_t host, const SoakTally& tally) {
  std::vector<pid_t> device = {host};
  for (pid_t child : ChildrenOf(host)) device.push_back(child);
  std::vector<pid_t> processes = device;
  for (pid_t child : ChildrenOf(::getpid())) processes.push_back(child);
  // The stacks of the device's processes; of this process's own programs (the SMS
  // being sent, the user's keys) where they wait is enough.
  std::string state = DescribeProcesses(processes, device) + "the journal's last lines:\n";
  for (const std::string& line : tally.LastLines()) state += "  " + line + "\n";
  return state;
}

// Ends what a stalled soak waits for: the device's host and the programs this
// process runs, so that the threads waiting for them return.
void EndStalled(pid_t host) {
  if (host > 0) ::kill(host, SIGKILL);
  for (pid_t child : ChildrenOf(::getpid())) ::kill(child, SIGKILL);
}

struct StretchResult {
  std::size_t unanswered = 0;
  std::string firstFailure;
  bool stalled = false;
};

// Sends one stretch and waits until its SMS are handled and its mails stored and
// notified, or until nothing happened for the stall time.
StretchResult RunStretch(const test::TempDevice& device, const device::MailServer& server,
                         const Stretch& stretch, const SoakOptions& options, SoakTally& tally,
                         pid_t host, SoakFindings& findings) {
  StretchResult result;
  SmsSenders senders(device, server, stretch, options.processes);
  std::size_t lastMark = 0;
  auto lastProgress = Clock::now();
  while (true) {
    const SoakCounts& counts = tally.ReadOn();
    std::size_t mark = counts.Progress() + senders.Sent();
    if (mark != lastMark) {
      lastMark = mark;
      lastProgress = Clock::now();
    }
    if (senders.Done() && counts.smsHandled + counts.smsKept >= stretch.endSms &&
        counts.mailsStored >= stretch.endMail && counts.notifications >= stretch.endMail) {
      break;
    }
    if (Clock::now() - lastProgress > options.stall) {
      result.stalled = true;
      findings.stallState = StallState(host, tally);
      EndStalled(host);
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  while (!senders.Done()) std::this_thread::sleep_for(10ms);
  result.unanswered = senders.Failures();
  result.firstFailure = senders.FirstFailure();
  return result;
}

}  // namespace

int RunSoak(const SoakOptions& options, std::ostream& out) {
  test::TempDevice device({u"Work"});
  try {
    PrepareDevice(device);
  } catch (const SetupFailure& failure) {
    out << "FAIL  the device could not be prepared: " << failure.what() << "\n";
    return 1;
  }
  device::MailServer server(device.Root(), u"Work");
  SoakTally tally(device.Root().JournalFile(), kViewerPath);
  const pid_t host = test::HostPid(device);
  out << options.sms << " SMS from " << options.processes << " processes, " << options.mails
      << " mails, on the device " << device.Path().string() << " (host pid " << host
      << "; the service runs in it)\n";

  SoakFindings findings;
  findings.smsExpected = options.sms;
  findings.mailsExpected = options.mails;
  std::vector<SoakRow> rows;
  const auto started = Clock::now();
  const std::size_t stretches = (options.sms + options.step - 1) / options.step;
  std::string firstFailure;
  {
    std::optional<IgnoringUser> user(std::in_place, device);
    PrintHeader(out);
    for (std::size_t s = 0; s < stretches && !findings.stalled; ++s) {
      Stretch stretch{.firstSms = s * options.sms / stretches,
                      .endSms = (s + 1) * options.sms / stretches,
                      .firstMail = s * options.mails / stretches,
                      .endMail = (s + 1) * options.mails / stretches};
      StretchResult result = RunStretch(device, server, stretch, options, tally, host, findings);
      findings.stalled = result.stalled;
      findings.smsUnanswered += result.unanswered;
      if (firstFailure.empty()) firstFailure = result.firstFailure;
      if (!findings.stalled && !user->IgnoreAll()) ++findings.ignoreAllFailures;
      SoakRow row{.smsSent = stretch.endSms,
                  .seconds = std::chrono::duration<double>(Clock::now() - started).count(),
                  .counts = tally.Counts(),
                  .host = SampleProcess(host)};
      PrintRow(out, row);
      rows.push_back(row);
    }
    // A notification or a mail raised twice may come a moment after the last one.
    std::this_thread::sleep_for(2s);
    if (!rows.empty()) rows.back().counts = tally.ReadOn();
    findings.ignoredFromMenu = user->IgnoredFromMenu();
  }
  if (!findings.stalled) {
    findings.recordsLeft = RecordsLeft(device, findings);
    findings.hostAtRest = AtRest(host);
    if (rows.size() > 1 &&
        rows.back().host.files > rows.front().host.files + options.limits.fileSlack)
      findings.filesAtEnd = DescribeFiles(host);
    CountInbox(device, options.mails, findings);
    findings.smsLeftInInbox = Listed(device, "SMS").size();
    auto waiting = server.Waiting();
    findings.mailsLeftOnServer = waiting ? waiting->size() : options.mails;
    findings.stoppedCleanly = test::Corvdevice(device, {"stop"}).exitCode == 0;
  }
  out << "wall time " << std::chrono::duration<double>(Clock::now() - started).count() << " s\n";
  if (!firstFailure.empty())
    out << "the first SMS not answered as handled: " << firstFailure << "\n";
  return PrintVerdicts(out, rows, findings, options.limits) ? 0 : 1;
}

}  // namespace corv::soak
