// The soak's own judgement: what it counts from a journal, and when its verdicts
// fail. A soak that cannot fail shows nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "soak/ProcessSample.h"
#include "soak/SoakReport.h"
#include "soak/SoakTally.h"
#include "support/TempDevice.h"

namespace corv::soak {
namespace {

// Written with C++ escapes; the JSON escapes in the journal lines below decode to the same single
// backslashes, so the two compare equal.
constexpr const char* kViewer = "\\Program Files\\Corvane\\CorvN.exe";

// The stream is a temporary: it closes at the end of the statement, so the lines are in the file
// before the next ReadOn.
void Append(const std::filesystem::path& journal, const std::string& lines) {
  std::ofstream(journal, std::ios::app | std::ios::binary) << lines;
}

// Two appends with a read after each, the first ending in the middle of a line, to show that the
// tally carries both its totals and its place in the journal from one read to the next.
TEST(SoakTally, CountsEachSmsAndMailOnceAndWhatCameTwice) {
  test::TempDevice device;
  std::filesystem::path journal = device.Root().JournalFile();
  SoakTally tally(journal, kViewer);
  // clang-format off
  Append(journal,
         R"({"event":"SmsArrived","text":"a"})" "\n"
         R"({"event":"SmsDeleted","text":"a"})" "\n"
         R"({"event":"MailSyncMessages","account":"Work"})" "\n"
         R"({"event":"MailReceived","subject":"soak mail 0"})" "\n"
         R"({"event":"PlaySound"})" "\n"
         R"({"event":"ProcessStart","path":"\\Program Files\\Corvane\\CorvN.exe"})" "\n"
         R"({"event":"ProcessStart","path":"\\Program Files\\Corvane\\CVSvcStart.exe"})" "\n"
         // Half a line: not counted until it is whole.
         R"({"event":"SmsDeleted","te)");
  // clang-format on
  SoakCounts counts = tally.ReadOn();
  EXPECT_EQ(counts.smsArrived, 1u);
  // The half line is a second deletion of "a"; were it read already, it would show up as a double.
  EXPECT_EQ(counts.smsHandled, 1u);
  EXPECT_EQ(counts.syncRequests, 1u);
  EXPECT_EQ(counts.mailsStored, 1u);
  EXPECT_EQ(counts.notifications, 1u);
  // Two programs were started, but only one has the viewer's path.
  EXPECT_EQ(counts.viewerStarts, 1u);
  EXPECT_EQ(counts.Doubled(), 0u);

  // clang-format off
  Append(journal,
         R"(xt":"a"})" "\n"
         R"({"event":"MailReceived","subject":"soak mail 0"})" "\n"
         R"({"event":"MailReceived","subject":"soak mail 1"})" "\n"
         R"({"event":"PlaySound"})" "\n"
         R"({"event":"PlaySound"})" "\n"
         R"({"event":"SmsDelivered","text":"b"})" "\n");
  // clang-format on
  counts = tally.ReadOn();
  EXPECT_EQ(counts.smsHandled, 1u);
  // The second append completes the half line, and the text "a" is already known from the first
  // read.
  EXPECT_EQ(counts.smsTwice, 1u);
  EXPECT_EQ(counts.smsKept, 1u);
  EXPECT_EQ(counts.mailsStored, 2u);
  EXPECT_EQ(counts.mailsTwice, 1u);
  EXPECT_EQ(counts.NotifiedTwice(), 1u) << "three sounds for two mails";
  // One SMS, one mail and one notification.
  EXPECT_EQ(counts.Doubled(), 3u);
  // The line is kept as written, without its newline.
  EXPECT_EQ(tally.LastLines().back(), R"({"event":"SmsDelivered","text":"b"})");
}

// A row in which all went well for that many SMS, with one mail each: the counts the verdicts
// compare are equal and nothing is kept or doubled. A case then departs from it where it wants a
// failure.
SoakRow Row(std::size_t handled, long rssKb, long files, long threads) {
  SoakRow row;
  row.counts.smsArrived = row.counts.smsHandled = row.counts.syncRequests = handled;
  row.counts.mailsStored = row.counts.notifications = row.counts.viewerStarts = handled;
  row.host = {.rssKb = rssKb, .anonymousKb = rssKb / 2, .files = files, .threads = threads};
  return row;
}

// Runs the verdicts over a healthy soak and over ones with something wrong, and checks both the
// result and the printed lines.
TEST(SoakVerdicts, FailOnLossDoublesStallsAndGrowth) {
  struct Case {
    const char* what;
    std::vector<SoakRow> rows;
    // Changes the findings for the case; empty when the rows alone make it.
    std::function<void(SoakFindings&)> finding;
    bool holds;
  };
  // The base for growth. With the default limits the last row may reach 30 MB, 34 files and 11
  // threads, so 35 files and 12 threads are each one too many.
  const SoakRow first = Row(100, 20 * 1024, 30, 9);
  // clang-format off
  std::vector<Case> cases = {
      {"all well", {first, Row(200, 22 * 1024, 32, 10)}, nullptr, true},
      {"memory beyond its slack", {first, Row(200, 39 * 1024, 30, 9)}, nullptr, false},
      {"files beyond their slack", {first, Row(200, 20 * 1024, 35, 9)}, nullptr, false},
      {"threads beyond their slack", {first, Row(200, 20 * 1024, 30, 12)}, nullptr, false},
      {"one row cannot show growth", {Row(200, 20 * 1024, 30, 9)}, nullptr, false},
      {"an SMS never handled", {first, Row(199, 20 * 1024, 30, 9)}, nullptr, false},
      {"a mail missing from the Inbox", {first, Row(200, 20 * 1024, 30, 9)},
       [](SoakFindings& f) { f.mailsMissingFromInbox = 1; }, false},
      {"a mail twice in the Inbox", {first, Row(200, 20 * 1024, 30, 9)},
       [](SoakFindings& f) { f.mailsTwiceInInbox = 1; }, false},
      {"a stall", {first, Row(200, 20 * 1024, 30, 9)},
       [](SoakFindings& f) { f.stalled = true; }, false},
      {"a record left at the end", {first, Row(200, 20 * 1024, 30, 9)},
       [](SoakFindings& f) { f.recordsLeft = 1; }, false},
      {"a notification volume that cannot be read", {first, Row(200, 20 * 1024, 30, 9)},
       [](SoakFindings& f) { f.volumeUnreadable = "damaged pages"; }, false},
      {"a program that never ends", {first, Row(200, 20 * 1024, 30, 9)},
       [](SoakFindings& f) { f.hostAtRest.programs = f.hostAtRest.pidfds = 1; }, false},
      {"a pidfd held for a program that ended", {first, Row(200, 20 * 1024, 30, 9)},
       [](SoakFindings& f) { f.hostAtRest.pidfds = 1; }, false},
      {"a viewer that Ignore all left open", {first, Row(200, 20 * 1024, 30, 9)},
       [](SoakFindings& f) { f.ignoreAllFailures = 1; }, false},
  };
  // clang-format on
  SoakRow doubled = Row(200, 20 * 1024, 30, 9);
  // 201 notifications stand against 200 mails stored. The viewer starts rise too, so that they
  // still equal the notifications and the failure comes from the verdict on doubles.
  ++doubled.counts.notifications;
  ++doubled.counts.viewerStarts;
  cases.push_back({"a mail notified twice", {first, doubled}, nullptr, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Memory that is not judged fails nothing; anything else still fails.
    if (std::string(c.what) == "memory beyond its slack") {
      // The same rows pass here with memory left out, and must fail below under the default
      // limits.
      std::ostringstream shown;
      SoakFindings findings;
      findings.smsExpected = findings.mailsExpected = 200;
      EXPECT_TRUE(PrintVerdicts(shown, c.rows, findings, GrowthLimits{.judgeMemory = false}))
          << shown.str();
      EXPECT_NE(shown.str().find("(not judged) host memory"), std::string::npos) << shown.str();
    }
    SoakFindings findings;
    // Matches the 200 in the last row; the first row's 100 doesn't matter, as only the last row's
    // counts are judged.
    findings.smsExpected = findings.mailsExpected = 200;
    // Calling an empty std::function would throw.
    if (c.finding) c.finding(findings);
    std::ostringstream printed;
    EXPECT_EQ(PrintVerdicts(printed, c.rows, findings, GrowthLimits{}), c.holds) << printed.str();
    // The text must agree with the result: a failure has to be named in the output, and a pass
    // must not print one.
    EXPECT_EQ(printed.str().find("FAIL") == std::string::npos, c.holds) << printed.str();
  }
}

TEST(ProcessSample, ReadsThisProcessAndFindsItsChildren) {
  ProcessSample self = SampleProcess(::getpid());
  EXPECT_GT(self.rssKb, 0);
  // Standard input, output and error are expected to be open.
  EXPECT_GE(self.files, 3);
  EXPECT_GE(self.threads, 1);
  // The child only waits, so it is sure to be there while it is looked up and described, until the
  // kill below ends it.
  pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  // Has to come before the kill: a failed fork gives -1, and kill with -1 signals every process
  // the caller may signal.
  ASSERT_GT(child, 0);
  std::vector<pid_t> children = ChildrenOf(::getpid());
  // EXPECT and not ASSERT, since returning here would leave the child running.
  EXPECT_NE(std::find(children.begin(), children.end(), child), children.end());
  std::string state = DescribeProcesses({child}, {child});
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_NE(state.find("process " + std::to_string(child)), std::string::npos) << state;
  EXPECT_NE(state.find("waits in"), std::string::npos) << state;
  // The child was reaped by waitpid; before that it would still have an entry in /proc as a
  // zombie.
  EXPECT_EQ(SampleProcess(child).rssKb, 0) << "a process that is gone";
}

}  // namespace
}  // namespace corv::soak
