// The installation package on a running device: install, the demo's whole road, and
// uninstall leaving nothing installed behind.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/Corvdevice.h"
#include "support/TempDevice.h"
#include "support/WaitUntil.h"

namespace corv {
namespace {

namespace fs = std::filesystem;

// The names looked for in Folder(): all present after an installation, all gone after a removal.
const char* kInstalled[] = {"Corvane.exe", "CorvN.exe",   "CVSvcStart.exe",
                            "CorvSvc.dll", "CorvSMS.dll", "CVSetup.dll",
                            "Notify.wav",  "License.txt", "cv user guide.html"};

// Drives a temporary device through the corvdevice command line and judges the outcome by exit
// codes, output, logged events and the files below temp.Path(). The device is not running at
// first; a test starts it with a RunningDevice of its own.
class InstallOnDeviceTest : public testing::Test {
 protected:
  test::ProgramRun Run(const std::vector<std::string>& arguments) {
    return test::Corvdevice(temp, arguments);
  }
  fs::path Folder() { return temp.Path() / "fs" / "Program Files" / "Corvane"; }
  // Rests on "reg list" exiting with something other than 0 when the key does not exist.
  bool HasKey(const std::string& key) { return Run({"reg", "list", key}).exitCode == 0; }
  // Whether the running device's service manager runs CorvSvc.
  bool ServiceRuns() {
    // The last argument turns exceptions off: output that is not JSON gives a discarded value,
    // which counts as a service that does not run.
    nlohmann::json status = nlohmann::json::parse(Run({"status", "--json"}).out, nullptr, false);
    if (status.is_discarded()) return false;
    for (const auto& service : status.value("services", nlohmann::json::array())) {
      if (service.value("service", "") == "CorvSvc") return true;
    }
    return false;
  }
  // Starts an installed program and waits until its window is up.
  bool OpenProgram(const std::string& program, const std::string& caption) {
    // The exit code of "run" only covers the start. The window comes up later, so its caption is
    // polled every 50 ms for up to 10 seconds.
    if (Run({"run", "\\Program Files\\Corvane\\" + program}).exitCode != 0) return false;
    return test::WaitUntil(
        [&] {
          return Run({"screen", "--title", caption}).exitCode == 0;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(50));
  }
  // Files the installer left beside the package's own (hidden names of unfinished steps).
  std::vector<std::string> LeftBeside() {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      // Folders count as well as files. ".License.txt.removed", for example, is a name this finds.
      std::string name = entry.path().filename().string();
      if (name.front() == '.') left.push_back(name);
    }
    return left;
  }
  // Returns the output whatever the exit code, so callers can search it for an entry that should
  // be absent.
  std::string RegList(const std::string& key) { return Run({"reg", "list", key}).out; }

  // Outlives the RunningDevice of a test, which is a local of the test body and so is destroyed
  // first.
  test::TempDevice temp{{u"Work"}};
};

TEST_F(InstallOnDeviceTest, InstallsRegistersStartsAndUninstallsWithoutATrace) {
  test::RunningDevice running(temp);
  // "--reset no" answers the setup's restart question in advance; the answer shows up below in the
  // logged MessageBox event.
  auto installed = Run({"install", "--from", test::BuiltFile(""), "--reset", "no"});
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  for (const char* file : kInstalled) EXPECT_TRUE(fs::is_regular_file(Folder() / file)) << file;
  EXPECT_TRUE(HasKey("HKCU\\Software\\Tessaline Corvane"));
  EXPECT_NE(RegList("HKLM\\Services\\CorvSvc").find("CorvSvc.dll"), std::string::npos);
  // "538E6602" is the start of the class id that is checked in full under HKCR after the removal.
  EXPECT_NE(RegList("HKLM\\Software\\Microsoft\\Inbox\\Svc\\SMS\\Rules").find("538E6602"),
            std::string::npos);
  auto question = temp.Events("MessageBox");
  ASSERT_EQ(question.size(), 1u);
  EXPECT_EQ(question[0]["caption"], "Corvane Setup");
  EXPECT_EQ(question[0]["answer"], "no");
  // The service has to be up before the removal, or there would be no stop to count at the end.
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));

  // Something of the user's, and a notification volume of the service.
  std::ofstream(Folder() / "Corvane.xml") << "<corvane-settings></corvane-settings>";
  std::ofstream(temp.Path() / "fs" / "CVNotifications.vol") << "";
  auto removed = Run({"uninstall"});
  ASSERT_EQ(removed.exitCode, 0) << removed.err;
  // The output has to tell the user that something stays: Corvane.xml and the key under HKCU
  // survive, as the checks below show.
  EXPECT_NE(removed.out.find("stay"), std::string::npos) << removed.out;
  for (const char* file : kInstalled) EXPECT_FALSE(fs::exists(Folder() / file)) << file;
  EXPECT_TRUE(fs::exists(Folder() / "Corvane.xml"));
  EXPECT_TRUE(HasKey("HKCU\\Software\\Tessaline Corvane"));
  EXPECT_FALSE(HasKey("HKLM\\Services\\CorvSvc"));
  EXPECT_FALSE(HasKey("HKCR\\CLSID\\{538E6602-66F0-4596-9782-57D0DC1F698F}"));
  EXPECT_EQ(RegList("HKLM\\Software\\Microsoft\\Inbox\\Svc\\SMS\\Rules").find("538E6602"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(temp.Path() / "fs" / "CVNotifications.vol"));
  // Events add up over the whole test, so a single stop means that the removal made it and the
  // first installation made none.
  EXPECT_EQ(temp.Events("ServiceStop").size(), 1u);
}

TEST_F(InstallOnDeviceTest, ReinstallingWhileAProgramIsOpenNeverFails) {
  test::RunningDevice running(temp);
  ASSERT_EQ(Run({"install", "--from", test::BuiltFile("")}).exitCode, 0);
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  struct Open {
    const char* program;
    const char* caption;
  } const programs[] = {{"Corvane.exe", "Corvane Account Setup"},
                        {"CorvN.exe", "Corvane Notification"}};
  for (int round = 0; round < 6; ++round) {
    // Even rounds open Corvane.exe and odd ones CorvN.exe, so each program is replaced three times
    // while open.
    const Open& open = programs[round % 2];
    SCOPED_TRACE(std::string("round ") + std::to_string(round) + " with " + open.program + " open");
    ASSERT_TRUE(OpenProgram(open.program, open.caption));
    auto installed = Run({"install", "--from", test::BuiltFile("")});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    EXPECT_TRUE(ServiceRuns()) << "new mail is announced again";
    // The first installation logged one start and each round adds exactly one: 2 after round 0, 7
    // after round 5. There is no wait here, so the start must already be logged when "install"
    // returns.
    EXPECT_EQ(temp.Events("ServiceStart").size(), static_cast<std::size_t>(round + 2));
    // The built file has the program's name without its ending: "Corvane.exe" is compared with
    // "Corvane". Equal contents show that the open program was still replaced in full.
    EXPECT_EQ(test::FileContents(Folder() / open.program),
              test::FileContents(test::BuiltFile(fs::path(open.program).stem().string())));
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
  }
}

TEST_F(InstallOnDeviceTest, AFailedInstallKeepsTheFilesFromBeforeAndStartsTheServiceAgain) {
  test::RunningDevice running(temp);
  ASSERT_EQ(Run({"install", "--from", test::BuiltFile("")}).exitCode, 0);
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  // A text that differs from the package's licence, so that the check below can tell the file from
  // before from a newly copied one.
  std::ofstream(Folder() / "License.txt", std::ios::trunc) << "the licence from before";
  // Something of the user's where the guide belongs.
  fs::remove(Folder() / "cv user guide.html");
  // A folder with something in it now bears the name of a file to be installed. The installer can
  // neither write that file nor clear the folder without destroying the user's data.
  fs::create_directories(Folder() / "cv user guide.html" / "notes");

  auto failed = Run({"install", "--from", test::BuiltFile("")});
  EXPECT_EQ(failed.exitCode, 1);
  // The first line break is also the last character, so the whole message is a single line.
  EXPECT_EQ(failed.err.find('\n'), failed.err.size() - 1) << "one line: " << failed.err;
  EXPECT_NE(failed.err.find("installation failed"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("is in the way"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("the files from before are kept"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("the service runs again"), std::string::npos) << failed.err;
  EXPECT_TRUE(ServiceRuns());
  // The old text is back or was never touched; either way the failed installation left no new
  // licence behind.
  EXPECT_EQ(test::FileContents(Folder() / "License.txt"), "the licence from before");
  EXPECT_TRUE(fs::is_directory(Folder() / "cv user guide.html" / "notes"));
  // Giving up must also clear away the hidden names of the steps already taken.
  EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
}

TEST_F(InstallOnDeviceTest, AFailedRemovalLeavesCorvaneInstalledAndRunning) {
  test::RunningDevice running(temp);
  ASSERT_EQ(Run({"install", "--from", test::BuiltFile("")}).exitCode, 0);
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  // The viewer is open during the failing removal, so the failure is tried with a program running
  // as well.
  ASSERT_TRUE(OpenProgram("CorvN.exe", "Corvane Notification"));
  // A folder where the removal moves the licence aside: that file cannot be taken away.
  fs::create_directories(Folder() / ".License.txt.removed" / "kept");

  auto failed = Run({"uninstall"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err.find('\n'), failed.err.size() - 1) << "one line: " << failed.err;
  EXPECT_NE(failed.err.find("removal failed"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("nothing was removed"), std::string::npos) << failed.err;
  // Checks every file and not just the licence: whatever had been taken away before the failure
  // has to be back in place.
  for (const char* file : kInstalled) EXPECT_TRUE(fs::is_regular_file(Folder() / file)) << file;
  EXPECT_NE(RegList("HKLM\\Services\\CorvSvc").find("CorvSvc.dll"), std::string::npos);
  EXPECT_NE(RegList("HKLM\\Software\\Microsoft\\Inbox\\Svc\\SMS\\Rules").find("538E6602"),
            std::string::npos);
  EXPECT_TRUE(ServiceRuns());

  // With the way clear, it goes, also while a program is open.
  fs::remove_all(Folder() / ".License.txt.removed");
  ASSERT_TRUE(OpenProgram("Corvane.exe", "Corvane Account Setup"));
  // The same command now succeeds, so the failed attempt left an installation that can still be
  // removed.
  auto removed = Run({"uninstall"});
  ASSERT_EQ(removed.exitCode, 0) << removed.err;
  for (const char* file : kInstalled) EXPECT_FALSE(fs::exists(Folder() / file)) << file;
  EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
  EXPECT_FALSE(ServiceRuns());
}

TEST_F(InstallOnDeviceTest, YesRestartsTheDeviceAndTheServiceComesBack) {
  test::RunningDevice running(temp);
  auto installed = Run({"install", "--from", test::BuiltFile(""), "--reset", "yes"});
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  // The restart and the service's start are waited for, as they need not be logged yet when
  // "install" returns.
  ASSERT_TRUE(temp.WaitForEvents("Restart", 1));
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  EXPECT_EQ(temp.Events("MessageBox")[0]["answer"], "yes");
}

TEST_F(InstallOnDeviceTest, RefusesWithoutARunningDeviceOrAWholePackage) {
  // Runs before RunningDevice exists, so the refusal comes from the stopped device although the
  // package is whole.
  auto stopped = Run({"install", "--from", test::BuiltFile("")});
  EXPECT_EQ(stopped.exitCode, 1);
  EXPECT_NE(stopped.err.find("corvdevice start"), std::string::npos) << stopped.err;
  test::RunningDevice running(temp);
  // The device's own folder serves as a package that lacks its files.
  auto empty = Run({"install", "--from", temp.Path().string()});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_NE(empty.err.find("is missing from"), std::string::npos) << empty.err;
  EXPECT_FALSE(fs::exists(Folder() / "CorvSvc.dll"));
  // The refused installation left nothing to remove, so "uninstall" has to say so and fail.
  auto nothing = Run({"uninstall"});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_NE(nothing.err.find("not installed"), std::string::npos) << nothing.err;
}

TEST(Demo, WalksTheWholeRoadAndSeesEveryStep) {
  test::TempDevice scratch;
  // The demo builds its own device here; scratch only lends the folder. "--keep" leaves that
  // device in place, so its status can be asked for at the end.
  fs::path kept = scratch.Path() / "demo-device";
  auto demo = test::RunProgram(test::BuiltFile("corvdevice"), {"demo", "--keep", kept.string()});
  EXPECT_EQ(demo.exitCode, 0) << demo.out << demo.err;
  EXPECT_NE(demo.out.find("Every step was seen."), std::string::npos) << demo.out;
  // Looks for a single missed step as well, so the closing sentence alone does not pass the test.
  EXPECT_EQ(demo.out.find("NOT SEEN"), std::string::npos) << demo.out;
  // The pictures land below the current folder, not in the kept device; the demo is expected to
  // share this test's working folder.
  for (const char* picture : {"configuration.png", "options.png", "viewer.png"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::current_path() / "corvane-demo" / picture)) << picture;
  }
  // The demo leaves its device stopped.
  EXPECT_EQ(test::RunProgram(test::BuiltFile("corvdevice"), {"--device", kept.string(), "status"})
                .out.rfind("stopped", 0),
            0u);
}

}  // namespace
}  // namespace corv
