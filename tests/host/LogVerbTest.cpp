// `corvdevice log` on a running device: lines for people, the journal as it is with
// --json, the filters -n, --since and --event alone and together, --follow from the
// end or with the last entries first, and control characters of an SMS (escape,
// bell, tab, C1, DEL) escaped in the log and in `mail list`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "device/system/process/Spawn.h"
#include "support/Corvdevice.h"
#include "support/WindowFixture.h"

namespace corv {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The events of --json output, in order.
std::vector<std::string> EventsOf(const std::string& json) {
  std::vector<std::string> events;
  for (const std::string& line : Lines(json)) {
    auto entry = nlohmann::json::parse(line, nullptr, false);
    events.push_back(entry.is_object() ? entry.value("event", "?") : "(not JSON) " + line);
  }
  return events;
}

// Whether text holds a byte a terminal takes as a control: C0 other than the line
// ends (and the separating tabs), DEL, or a C1 character in UTF-8.
bool HoldsControls(const std::string& text, bool tabsSeparate) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n' || (byte == '\t' && tabsSeparate)) continue;
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

// `corvdevice log ARGS` running until the test ends it, its output in a file.
class FollowingLog {
 public:
  FollowingLog(const test::TempDevice& device, std::vector<std::string> arguments)
      : file(device.Path() / ("follow-" + std::to_string(++made) + ".out")) {
    std::vector<std::string> words = {test::BuiltFile("corvdevice"), "--device",
                                      device.Path().string(), "log"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    device::SpawnPlan plan;
    plan.program = words[0];
    plan.arguments = words;
    plan.files = {{1, file.string(), O_WRONLY | O_CREAT | O_TRUNC, 0644}};
    device::Spawned started = device::Spawn(plan);
    pid = started.error == 0 ? started.pid : 0;
  }
  ~FollowingLog() {
    if (pid == 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  FollowingLog(const FollowingLog&) = delete;
  FollowingLog& operator=(const FollowingLog&) = delete;

  bool Started() const { return pid != 0; }
  std::string Printed() const {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Waits until it has printed count lines; gives what it printed.
  std::string WaitForLines(std::size_t count) const {
    std::string printed;
    test::WaitUntil([&] { return Lines(printed = Printed()).size() >= count; },
                    std::chrono::seconds(10));
    return printed;
  }

 private:
  static inline int made = 0;
  std::filesystem::path file;
  pid_t pid = 0;
};

class LogVerbTest : public testing::Test {
 protected:
  // Two SMS at 11:00 and one at 12:30; no rule client is registered, so each is
  // journalled as SmsArrived then SmsDelivered.
  void SetUp() override {
    Run({"clock", "set", "2026-12-22 11:00"});
    running = std::make_unique<test::RunningDevice>(temp);
    Run({"sms", "ann", "first"});
    Run({"sms", "bo", "second"});
    Run({"clock", "set", "2026-12-22 12:30"});
    Run({"sms", "cy", "third"});
  }

  test::ProgramRun Run(const std::vector<std::string>& arguments) {
    test::ProgramRun run = test::Corvdevice(temp, arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run;
  }
  std::string JournalFile() const {
    std::ifstream in(temp.Root().JournalFile());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  test::TempDevice temp;
  std::unique_ptr<test::RunningDevice> running;
};

TEST_F(LogVerbTest, JsonIsTheJournalAsItIsAndFiltersKeepWhatTheyName) {
  EXPECT_EQ(Run({"log", "--json"}).out, JournalFile());

  // clang-format off
  struct Case {
    std::vector<std::string> filters;
    std::vector<std::string> events;
    std::vector<std::string> texts;
  } cases[] = {
      {{"--event", "SmsDelivered"}, {"SmsDelivered", "SmsDelivered", "SmsDelivered"}, {"first", "second", "third"}},
      {{"--event", "SmsArrived", "--event", "SmsDelivered", "-n", "3"},
       {"SmsDelivered", "SmsArrived", "SmsDelivered"}, {"second", "third", "third"}},
      {{"--since", "2026-12-22 12:30"}, {"SmsArrived", "SmsDelivered"}, {"third", "third"}},
      {{"--since", "2026-12-22T12:29:59", "--event", "SmsArrived"}, {"SmsArrived"}, {"third"}},
      {{"--event", "SmsDelivered", "--since", "2026-12-22 12:31"}, {}, {}},
      {{"-n", "1"}, {"SmsDelivered"}, {"third"}},
      {{"-n", "0"}, {}, {}},
      {{"--event", "NoSuchEvent"}, {}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"log", "--json"};
    arguments.insert(arguments.end(), c.filters.begin(), c.filters.end());
    std::string shown = testing::PrintToString(c.filters);
    test::ProgramRun json = Run(arguments);
    EXPECT_EQ(EventsOf(json.out), c.events) << shown;
    std::vector<std::string> texts;
    for (const std::string& line : Lines(json.out)) {
      texts.push_back(nlohmann::json::parse(line).value("text", ""));
    }
    EXPECT_EQ(texts, c.texts) << shown;
  }

  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--since", "yesterday"},
                                              {"--since", "2026-02-30 10:00"},
                                              {"-n", "-1"},
                                              {"-n", "many"}}) {
    std::vector<std::string> arguments = {"log"};
    arguments.insert(arguments.end(), bad.begin(), bad.end());
    test::ProgramRun run = test::Corvdevice(temp, arguments);
    EXPECT_EQ(run.exitCode, 2) << bad[1];
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(LogVerbTest, LinesForPeopleShowTimeProcessEventAndFields) {
  std::vector<std::string> lines = Lines(Run({"log", "--event", "SmsArrived"}).out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(
      lines[0],
      std::regex(
          R"(2026-12-22 11:00:00\.\d{3}  corvdevice      SmsArrived        from=ann  text=first)")))
      << lines[0];
  EXPECT_TRUE(lines[2].starts_with("2026-12-22 12:30:")) << lines[2];

  Run({"sms", "dee", "two words \"quoted\""});
  std::string last = Run({"log", "-n", "1"}).out;
  EXPECT_TRUE(last.ends_with("SmsDelivered      from=dee  text=\"two words \\\"quoted\\\"\"\n"))
      << last;
}

TEST_F(LogVerbTest, FollowStartsAtTheEndUnlessAskedForTheLastEntries) {
  FollowingLog fromEnd(temp, {"--follow", "--json", "--event", "SmsArrived"});
  ASSERT_TRUE(fromEnd.Started());
  // Until the follower has read to the journal's end, a new SMS counts as history, so
  // SMS come until it prints one; whatever it prints is new.
  for (int ping = 0; ping < 50 && fromEnd.Printed().empty(); ++ping) {
    Run({"sms", "eve", "ping " + std::to_string(ping)});
    test::WaitUntil([&] { return !fromEnd.Printed().empty(); }, std::chrono::milliseconds(200));
  }
  std::string followed = fromEnd.Printed();
  ASSERT_FALSE(followed.empty());
  for (const std::string& line : Lines(followed)) {
    auto entry = nlohmann::json::parse(line, nullptr, false);
    EXPECT_EQ(entry.value("event", ""), "SmsArrived") << line;
    EXPECT_TRUE(entry.value("text", "").starts_with("ping ")) << "nothing of the past: " << line;
  }

  std::string lastTwo = Run({"log", "-n", "2"}).out;
  FollowingLog withHistory(temp, {"-f", "-n", "2"});
  ASSERT_TRUE(withHistory.Started());
  EXPECT_EQ(withHistory.WaitForLines(2), lastTwo);
  Run({"sms", "fay", "fourth"});
  std::vector<std::string> more = Lines(withHistory.WaitForLines(4));
  ASSERT_EQ(more.size(), 4u);
  EXPECT_NE(more[2].find("SmsArrived        from=fay  text=fourth"), std::string::npos) << more[2];
  EXPECT_NE(more[3].find("SmsDelivered      from=fay  text=fourth"), std::string::npos) << more[3];
}

TEST_F(LogVerbTest, ControlCharactersOfAnSmsReachNoTerminal) {
  const std::string hostile =
      "red\x1b[31m bell\a tab\t csi\xc2\x9b"
      "2J del\x7f end";
  Run({"sms", "mallory\x1b]0;owned\a", hostile});
  for (const std::vector<std::string>& verb :
       {std::vector<std::string>{"log"}, {"log", "--json"}, {"mail", "list", "SMS"}}) {
    std::string out = Run(verb).out;
    std::string shown = testing::PrintToString(verb);
    EXPECT_FALSE(HoldsControls(out, verb[0] == "mail")) << shown << ":\n" << out;
    for (const char* escaped : {"\\u001b[31m", "\\u0007", "\\t", "\\u009b2J", "\\u007f"}) {
      EXPECT_NE(out.find(escaped), std::string::npos) << shown << " lacks " << escaped << ":\n"
                                                      << out;
    }
  }
  // The list keeps its six tab-separated fields.
  std::vector<std::string> listed = Lines(Run({"mail", "list", "SMS"}).out);
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(std::count(listed.back().begin(), listed.back().end(), '\t'), 5) << listed.back();
  // The journal itself is unchanged JSON: the text reads back as it was sent.
  auto arrived = temp.Events("SmsArrived");
  ASSERT_FALSE(arrived.empty());
  EXPECT_EQ(arrived.back()["text"], hostile);
}

}  // namespace
}  // namespace corv
