// The command line as a user meets it: --version, a verb that does not exist named
// with the verbs there are, every option that takes a value showing its placeholder
// in --help, and screen and key on a stopped device saying that it is not running.
// A bad command line is exit 2, a failure exit 1, each with one line on stderr.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "support/Corvdevice.h"

namespace corv::test {
namespace {

ProgramRun Corvdevice(const std::vector<std::string>& arguments) {
  return RunProgram(BuiltFile("corvdevice"), arguments);
}

bool IsOneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

// The verbs a --help lists under "Subcommands:".
std::vector<std::string> VerbsIn(const std::string& help) {
  std::vector<std::string> verbs;
  std::size_t at = help.find("\nSubcommands:\n");
  if (at == std::string::npos) return verbs;
  std::string rest = help.substr(at + 14);
  static const std::regex verb(R"((^|\n)  ([a-z][a-z-]*) )");
  for (std::sregex_iterator it(rest.begin(), rest.end(), verb), end; it != end; ++it) {
    verbs.push_back((*it)[2]);
  }
  return verbs;
}

TEST(CommandLine, VersionNamesTheProgramAndItsVersion) {
  ProgramRun version = Corvdevice({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("corvdevice \\d+\\.\\d+(\\.\\d+)?\n")))
      << version.out;
}

TEST(CommandLine, AVerbThatDoesNotExistIsNamedWithTheVerbsThereAre) {
  TempDevice device;
  // clang-format off
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> said;
  } cases[] = {
      {{"statsu"}, {"no verb \"statsu\"", "status", "init", "log", "see `corvdevice --help`"}},
      {{"mail", "lsit", "Work"},
       {"`corvdevice mail` has no verb \"lsit\"", "arrive, list, read", "see `corvdevice mail --help`"}},
      {{"clock", "sett"}, {"no verb \"sett\"", "show, set, advance"}},
      {{"reg", "bogus", "HKCU\\x"}, {"no verb \"bogus\"", "get, set, delete, list"}},
      {{}, {"name a verb", "status"}},
      {{"mail"}, {"name a verb of `corvdevice mail`", "arrive"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--device", device.Path().string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ProgramRun run = Corvdevice(arguments);
    std::string shown = testing::PrintToString(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_TRUE(IsOneLine(run.err)) << shown << ": " << run.err;
    for (const std::string& part : c.said) {
      EXPECT_NE(run.err.find(part), std::string::npos)
          << shown << " lacks " << part << ": " << run.err;
    }
  }
}

// Walks every verb's --help: an option line either names a flag or shows what its
// value is (a placeholder in capitals, a choice or a default).
TEST(CommandLine, EveryOptionThatTakesAValueShowsItsPlaceholder) {
  const std::set<std::string> flags = {"--help",       "--force",   "--foreground", "--wait",
                                       "--json",       "--follow",  "--unregister", "--version",
                                       "--from-gammu", "--servers", "--embedded",   "--announce"};
  std::regex optionLine(R"(^\s+(?:-\w,)?(--[\w-]+)(\S*)(?: (\S+))?(?:\s{2,}|$))");
  std::vector<std::vector<std::string>> pending = {{}};
  std::size_t checked = 0;
  while (!pending.empty()) {
    std::vector<std::string> verb = pending.back();
    pending.pop_back();
    std::vector<std::string> arguments = verb;
    arguments.push_back("--help");
    std::string help = Corvdevice(arguments).out;
    for (const std::string& next : VerbsIn(help)) {
      std::vector<std::string> deeper = verb;
      deeper.push_back(next);
      pending.push_back(deeper);
    }
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line)) {
      std::smatch option;
      if (!std::regex_search(line, option, optionLine)) continue;
      ++checked;
      std::string name = option[1];
      bool shown = option[2].length() > 0 || option[3].matched;
      if (flags.contains(name)) continue;
      EXPECT_TRUE(shown) << testing::PrintToString(verb) << ": " << line;
    }
  }
  EXPECT_GT(checked, 20u) << "the walk read the options of every verb";
}

TEST(CommandLine, ScreenAndKeyOnAStoppedDeviceSayThatItIsNotRunning) {
  TempDevice device;
  for (const std::vector<std::string>& verb :
       {std::vector<std::string>{"screen"},
        {"screen", "--title", "Corvane Notification"},
        {"screen", "--png", (device.Path() / "s.png").string()},
        {"key", "soft1"}}) {
    ProgramRun run = test::Corvdevice(device, verb);
    std::string shown = testing::PrintToString(verb);
    EXPECT_EQ(run.exitCode, 1) << shown;
    EXPECT_TRUE(IsOneLine(run.err)) << shown << ": " << run.err;
    EXPECT_NE(run.err.find("is not running"), std::string::npos) << shown << ": " << run.err;
    EXPECT_NE(run.err.find("`corvdevice start`"), std::string::npos) << shown << ": " << run.err;
  }
}

}  // namespace
}  // namespace corv::test
