#include "starter/Starter.h"

#include <gtest/gtest.h>

#include "device/system/registry/SqliteRegistry.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "support/Corvdevice.h"
#include "support/DeviceFixture.h"
#include "text/TextList.h"

namespace corv {
namespace {

class StarterTest : public test::DeviceFixture {
 protected:
  // The key is created up front because the starter does nothing without it, as
  // WithoutSettingsKeyNothingHappens shows.
  void SetUp() override {
    ASSERT_EQ(settingsKey.CreateKey(HKEY_CURRENT_USER, settings::kKeyPath, nullptr, 0,
                                    settings::kAccess, nullptr, nullptr),
              ERROR_SUCCESS);
  }

  void SetQueue(const std::vector<std::u16string>& names) {
    settingsKey.WriteTextList(settings::kAccountQueue, JoinTextList(names).c_str());
  }

  // Gathers the accounts of all syncs so far in the order recorded, so a test with several runs
  // sees their lists one after another. The flags are checked on the way, so a change to them
  // fails the tests that read syncs here.
  std::vector<std::string> SyncedAccounts() {
    std::vector<std::string> accounts;
    for (const auto& event : temp.Events("MailSyncMessages")) {
      EXPECT_EQ(event["flags"], 9);
      accounts.push_back(event["account"]);
    }
    return accounts;
  }

  SettingsRegistry settingsKey{device->Registry()};
};

TEST_F(StarterTest, ScheduledRunSyncsEveryQueuedNameInOrderInAnyLetterCase) {
  SetQueue({u"Work", u"Home", u"Lists"});
  for (const char16_t* commandLine : {u"AppRunAtTime", u"apprunattime", u"APPRUNATTIME"}) {
    EXPECT_EQ(RunStarter(device->GetPlatform(), commandLine), 0);
  }
  // Three runs over three names must give nine syncs, which shows both the order within a run and
  // that no run uses up the queue.
  std::vector<std::string> once = {"Work", "Home", "Lists"};
  std::vector<std::string> thrice;
  for (int i = 0; i < 3; ++i) thrice.insert(thrice.end(), once.begin(), once.end());
  EXPECT_EQ(SyncedAccounts(), thrice);

  // The queue is left as it was.
  DWORD length = 0;
  ASSERT_EQ(settingsKey.ReadTextList(settings::kAccountQueue, nullptr, &length), ERROR_SUCCESS);
  // The first read, without a buffer, only fetched the length; the second fills a string of that
  // size.
  std::u16string data(length, u'\0');
  ASSERT_EQ(settingsKey.ReadTextList(settings::kAccountQueue, data.data(), &length), ERROR_SUCCESS);
  EXPECT_EQ(data, JoinTextList({u"Work", u"Home", u"Lists"}));
}

TEST_F(StarterTest, ScheduledRunIgnoresTheStopFlag) {
  SetQueue({u"Work"});
  settingsKey.WriteDword(settings::kDisable, 1);
  RunStarter(device->GetPlatform(), u"AppRunAtTime");
  EXPECT_EQ(SyncedAccounts(), std::vector<std::string>{"Work"});
}

TEST_F(StarterTest, ScheduledRunWithoutNamesSyncsNothing) {
  RunStarter(device->GetPlatform(), u"AppRunAtTime");
  // The literal holds one NUL and the terminating one after it, so the list is now present but has
  // no names; in the run above the value was absent.
  settingsKey.WriteTextList(settings::kAccountQueue, u"\0");
  RunStarter(device->GetPlatform(), u"AppRunAtTime");
  // A list whose NULs are missing is not read at all.
  device->Registry().RegSetValueExW(settingsKey.Key(), settings::kAccountQueue, 0, REG_MULTI_SZ,
                                    reinterpret_cast<const BYTE*>(u"Work"), 8);
  // The 8 bytes just written are the four UTF-16 units of "Work" with no NUL after them.
  RunStarter(device->GetPlatform(), u"AppRunAtTime");
  EXPECT_TRUE(SyncedAccounts().empty());
}

TEST_F(StarterTest, CommandLineMustMatchWhole) {
  SetQueue({u"Work"});
  // A space on either side, a mere prefix and an empty line must each fail to count as the
  // scheduled run, though letter case is ignored.
  for (const char16_t* commandLine : {u" AppRunAtTime", u"AppRunAtTime ", u"AppRun", u""}) {
    RunStarter(device->GetPlatform(), commandLine);
  }
  EXPECT_TRUE(SyncedAccounts().empty());
}

TEST_F(StarterTest, WithoutSettingsKeyNothingHappens) {
  SetQueue({u"Work"});
  // The fixture's own handle is closed before the key is deleted. The starter then has to take the
  // absent key as nothing to do and return 0, not an error.
  settingsKey.CloseKey();
  device->Registry().RegDeleteKeyW(HKEY_CURRENT_USER, settings::kKeyPath);
  EXPECT_EQ(RunStarter(device->GetPlatform(), u"AppRunAtTime"), 0);
  EXPECT_TRUE(SyncedAccounts().empty());
}

// The starter as the device runs it: a real program, started by its device path,
// whose service calls reach the running device's service manager.
class StarterOnDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    test::InstallOnDevice(temp, "CVSvcStart", u"\\Program Files\\Corvane\\CVSvcStart.exe");
    test::InstallOnDevice(temp, "TestService.so", u"\\Program Files\\Corvane\\CorvSvc.dll");
    Reg({"set", "HKCU\\Software\\Tessaline Corvane", "Disable", "--dword", "0"});
  }

  void Reg(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"reg"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    auto result = test::Corvdevice(temp, all);
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }

  // Registers the stand-in service as the background service is registered.
  void RegisterService() {
    const std::string key = "HKLM\\Services\\CorvSvc";
    Reg({"set", key, "Dll", "--sz", "\\Program Files\\Corvane\\CorvSvc.dll"});
    Reg({"set", key, "Prefix", "--sz", "CRV"});
    Reg({"set", key, "Index", "--dword", "0"});
    Reg({"set", key, "Order", "--dword", "1"});
  }

  void RunStarterProgram(const std::string& commandLine) {
    auto result = test::Corvdevice(
        temp, {"run", "--wait", "\\Program Files\\Corvane\\CVSvcStart.exe", commandLine});
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }

  test::TempDevice temp;
};

TEST_F(StarterOnDeviceTest, PlainRunStartsAndStopsTheServiceByTheStopFlag) {
  // The device is running before the service is registered, so the start seen below comes from the
  // starter and not from the boot, which starts a service registered beforehand.
  test::RunningDevice running(temp);
  RegisterService();

  RunStarterProgram("");
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  auto started = temp.Events("ServiceStart");
  EXPECT_EQ(started[0]["service"], "CorvSvc");
  EXPECT_EQ(started[0]["device"], "CRV0:");

  // Already running: nothing more happens.
  RunStarterProgram("");
  EXPECT_EQ(temp.Events("ServiceStart").size(), 1u);
  EXPECT_TRUE(temp.Events("ServiceStop").empty());

  Reg({"set", "HKCU\\Software\\Tessaline Corvane", "Disable", "--dword", "1"});
  RunStarterProgram("");
  ASSERT_TRUE(temp.WaitForEvents("ServiceStop", 1));
  EXPECT_EQ(temp.Events("ServiceStop")[0]["device"], "CRV0:");

  // Stopped and not running: nothing happens.
  RunStarterProgram("");
  EXPECT_EQ(temp.Events("ServiceStart").size(), 1u);
  EXPECT_EQ(temp.Events("ServiceStop").size(), 1u);
  auto starts = temp.Events("ProcessStart");
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(starts[0]["path"], "\\Program Files\\Corvane\\CVSvcStart.exe");
}

TEST_F(StarterOnDeviceTest, RegisteredServiceStartsAtBootAndStopsWithTheDevice) {
  RegisterService();
  {
    test::RunningDevice running(temp);
    ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
    auto status = test::Corvdevice(temp, {"status"});
    EXPECT_NE(status.out.find("CRV0:"), std::string::npos) << status.out;
  }
  // Leaving the block has ended the running device, so the stop is counted without waiting for it.
  EXPECT_EQ(temp.Events("ServiceStop").size(), 1u);
  auto debug = temp.Events("Debug");
  ASSERT_EQ(debug.size(), 2u);
  EXPECT_EQ(debug[0]["text"], "test service started");
  EXPECT_EQ(debug[1]["text"], "test service stopped");
}

TEST_F(StarterOnDeviceTest, ScheduledRunSyncsTheQueueThroughTheDevice) {
  Reg({"set", "HKCU\\Software\\Tessaline Corvane", "AccountQueue", "--multi-sz", "Work", "Home"});
  // No RunningDevice is made here. The program is run with --wait, so its syncs can be read at
  // once, and the process name in the event shows that the starter itself asked for them.
  RunStarterProgram("AppRunAtTime");
  auto syncs = temp.Events("MailSyncMessages");
  ASSERT_EQ(syncs.size(), 2u);
  EXPECT_EQ(syncs[0]["account"], "Work");
  EXPECT_EQ(syncs[1]["account"], "Home");
  EXPECT_EQ(syncs[0]["process"], "CVSvcStart.exe");
}

}  // namespace
}  // namespace corv
