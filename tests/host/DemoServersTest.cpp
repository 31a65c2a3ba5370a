// `corvdevice demo --servers`: the road of one e-mail announced by SMS on an account
// served by real IMAP and SMTP servers, and a reply that arrives in a second account.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/Corvdevice.h"
#include "support/MailServers.h"
#include "support/RunProgram.h"
#include "support/TempDevice.h"

namespace corv::test {
namespace {

namespace fs = std::filesystem;

TEST(DemoServers, WalksTheWholeRoadOnRealServersAndSeesEveryStep) {
  {
    MailServers probe;
    if (!probe.SmtpRuns())
      GTEST_SKIP() << "the demo's SMTP server cannot run here: " << probe.SmtpWhyNot();
  }
  TempDevice scratch;
  fs::path kept = scratch.Path() / "demo-device";
  auto demo = RunProgram(BuiltFile("corvdevice"), {"demo", "--servers", "--keep", kept.string()});
  EXPECT_EQ(demo.exitCode, 0) << demo.out << demo.err;
  EXPECT_NE(demo.out.find("Every step was seen."), std::string::npos) << demo.out;
  EXPECT_EQ(demo.out.find("NOT SEEN"), std::string::npos) << demo.out;
  // Work's mail came from the IMAP server, and the reply from the SMTP road.
  ProgramRun work =
      RunProgram(BuiltFile("corvdevice"), {"--device", kept.string(), "account", "show", "Work"});
  EXPECT_NE(work.out.find("incoming       imap://ann@127.0.0.1:"), std::string::npos) << work.out;
  ProgramRun wren =
      RunProgram(BuiltFile("corvdevice"), {"--device", kept.string(), "mail", "list", "Wren"});
  EXPECT_NE(wren.out.find("ann@corvane.test\tRe: Minutes of Monday"), std::string::npos)
      << wren.out;
}

}  // namespace
}  // namespace corv::test
