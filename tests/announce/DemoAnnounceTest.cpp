// `corvdevice demo --servers --announce`: the whole road on real parts, from a mail
// sent over SMTP to the viewer, the SMS made by corvannounce and carried between two
// gammu-smsd.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/Corvdevice.h"
#include "support/RunProgram.h"
#include "support/TempDevice.h"

namespace corv::test {
namespace {

namespace fs = std::filesystem;

TEST(DemoAnnounce, WalksTheRoadFromSmtpToTheViewerAndSeesEveryStep) {
  TempDevice scratch;
  fs::path kept = scratch.Path() / "demo-device";
  auto demo = RunProgram(BuiltFile("corvdevice"), {"demo", "--announce", "--keep", kept.string()});
  EXPECT_EQ(demo.exitCode, 0) << demo.out << demo.err;
  EXPECT_NE(demo.out.find("Every step was seen."), std::string::npos) << demo.out;
  EXPECT_EQ(demo.out.find("NOT SEEN"), std::string::npos) << demo.out;
  EXPECT_NE(
      demo.out.find("receives it from +4917000000001: \"New mail for Work: 1 from Carol Jones\""),
      std::string::npos)
      << demo.out;
  EXPECT_NE(demo.out.find(" ms from the SMTP delivery to the viewer"), std::string::npos)
      << demo.out;
  ProgramRun listed =
      RunProgram(BuiltFile("corvdevice"), {"--device", kept.string(), "mail", "list", "Work"});
  EXPECT_NE(listed.out.find("Figures for Tuesday"), std::string::npos) << listed.out;
}

}  // namespace
}  // namespace corv::test
