// Start and Stop & Exit: the stop flag, the device's new-mail sound, the settings
// file and the service, in the order the service relies on; and Start on a running
// device, whose service manager restarts the registered service.
#include <gtest/gtest.h>

#include "base/SystemNames.h"
#include "config/ConfigResources.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "support/ConfigFixture.h"
#include "support/Corvdevice.h"

namespace corv::test {
namespace {

using namespace corv::config;

// The whole settings file after the edit, compared byte for byte: autoreceive is 1 because of the
// edit, autosend stays 0.
const std::string kHomeAutoReceive =
    "<corvane-settings><account autoreceive=\"1\" "
    "autosend=\"0\"><name>Home</name><sender>@</sender>"
    "</account></corvane-settings>";

// The services member of the fixture records the calls made to it and what each start found, so
// the tests can check the order without a running service.
class ServiceCommandsTest : public ConfigFixture {
 protected:
  // Sets "Home" (shown first) to "Auto Receive", then presses the keys.
  INT_PTR EditThen(const std::vector<const char*>& keys) {
    // The change stays in the dialog until a command saves it. Finding it in the file therefore
    // shows that the command saved, and a missing file that it did not. The keys given must end
    // the dialog.
    return RunMainDialog([&](KeyDriver& driver) {
      driver.Press("down");
      driver.Press("right");
      driver.Press("up");
      for (const char* key : keys) driver.Press(key);
    });
  }
  // The device's new-mail sound silenced as Start leaves it for sound alerts.
  void SilenceMailSound() {
    SetSettingsText(settings::kSoundBackup, u"\\Windows\\Default.wav");
    SettingsRegistry mail(*platform.registry);
    ASSERT_EQ(mail.OpenKey(HKEY_CURRENT_USER, settings::kMailSoundKeyPath, settings::kAccess),
              ERROR_SUCCESS);
    mail.WriteText(settings::kMailSoundValue, u"*None*");
  }
};

TEST_F(ServiceCommandsTest,
       StartRestartsARunningServiceThatThenFindsTheSavedFileAndTheFlagCleared) {
  // The flag starts at 1, so the 0 seen at the start below must have been written by Start.
  SetSettingsDword(settings::kDisable, 1);
  services.running = true;
  EXPECT_EQ(EditThen({"soft1"}), IDOK);
  // The service is looked up first and stopped because it runs; activating it comes last. A
  // service that kept running would go on with the settings it had read before.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"find CRV0:", "stop", "activate CorvSvc"}));
  ASSERT_EQ(services.starts.size(), 1u);
  // These are the file and flag as the service found them when it was started, not as they are at
  // the end of the test. Saving or clearing the flag after the activation would fail here.
  EXPECT_EQ(services.starts[0].settingsFile, kHomeAutoReceive);
  EXPECT_EQ(services.starts[0].disable, 0u);
}

TEST_F(ServiceCommandsTest, StartWithoutARunningServiceStartsIt) {
  EXPECT_EQ(EditThen({"soft1"}), IDOK);
  // With nothing found there is no stop, and the activation follows at once.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"find CRV0:", "activate CorvSvc"}));
  EXPECT_EQ(SettingsDword(settings::kDisable), 0u);
}

TEST_F(ServiceCommandsTest, StartSilencesTheDevicesSoundOnlyForSoundOrVibration) {
  // The first row needs the alerts to be absent, so it must stay ahead of the rows that store a
  // number. 6 is sound and vibration together, 2 and 4.
  const struct {
    std::optional<DWORD> alerts;
    const char16_t* mailSound;
  } cases[] = {{std::nullopt, u"\\Windows\\Default.wav"},
               {1, u"\\Windows\\Default.wav"},
               {2, u"*None*"},
               {4, u"*None*"},
               {6, u"*None*"}};
  for (const auto& each : cases) {
    // Repeated for each row, since a row without sound or vibration restores the device's sound.
    // Starting silenced shows that Start also undoes an earlier silencing when it is no longer
    // wanted.
    SilenceMailSound();
    if (each.alerts) SetSettingsDword(settings::kShowNotification, *each.alerts);
    RunMainDialog([](KeyDriver& keys) { keys.Press("soft1"); });
    EXPECT_EQ(MailSound(), each.mailSound) << "alerts " << each.alerts.value_or(~0u);
  }
}

TEST_F(ServiceCommandsTest, StartWithoutTheSettingsKeyStillSavesAndRestartsTheService) {
  // The accounts are saved to a file and not under this key, so its loss must not stop the saving
  // or the restart.
  DeleteSettingsKey();
  services.running = true;
  EXPECT_EQ(EditThen({"soft1"}), IDOK);
  EXPECT_EQ(services.calls, (std::vector<std::string>{"find CRV0:", "stop", "activate CorvSvc"}));
  EXPECT_EQ(SettingsFile(), kHomeAutoReceive);
  // Absent, not 0: Start does not create the key to clear a flag in it. A missing flag counts as
  // not stopped in any case.
  EXPECT_FALSE(SettingsDword(settings::kDisable));
}

TEST_F(ServiceCommandsTest, StopAndExitWhenAlreadyStoppedEndsAtOnceWithoutSaving) {
  SetSettingsDword(settings::kDisable, 1);
  // The account is edited first so that there is something to save; the missing file below then
  // shows that the edit was dropped.
  EXPECT_EQ(EditThen({"soft2", "text:4"}), IDCANCEL);
  EXPECT_TRUE(temp.Events("MessageBox").empty()) << "no question";
  EXPECT_FALSE(SettingsFile());
  EXPECT_TRUE(services.calls.empty());
}

TEST_F(ServiceCommandsTest, StopAndExitAnsweredNoChangesNothingAndTheDialogStays) {
  SilenceMailSound();
  services.running = true;
  std::string after;
  // The keys are written out because the question opens in between and has to be waited for before
  // it is answered.
  RunMainDialog([&](KeyDriver& keys) {
    keys.Press("soft2");
    keys.Press("text:4");
    if (!keys.WaitForWindow(u"Warning")) return;
    keys.Press("soft2");  // No
    if (!keys.WaitForWindow(names::kConfigurationCaption)) return;
    // Read after the question has gone, so the list's text shows that the main dialog is back and
    // still has its account.
    after = ParseDump(keys.Dump()).Text(kAccountList);
    keys.Press("back");
  });
  auto boxes = temp.Events("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["caption"], "Warning");
  EXPECT_EQ(boxes[0]["text"], "Do you really want to stop all Corvane activities?");
  EXPECT_EQ(boxes[0]["answer"], "no");
  EXPECT_EQ(after, "Home");
  EXPECT_FALSE(SettingsFile());
  EXPECT_TRUE(services.calls.empty());
  // Empty means that the flag was not even written as 0.
  EXPECT_FALSE(SettingsDword(settings::kDisable));
  EXPECT_EQ(MailSound(), u"*None*");
}

TEST_F(ServiceCommandsTest,
       StopAndExitAnsweredYesSavesStopsTheServiceSetsTheFlagAndRestoresTheSound) {
  // Sets up a silenced sound with its backup, so that there is something for the stop to restore.
  SilenceMailSound();
  services.running = true;
  INT_PTR result = RunMainDialog([&](KeyDriver& keys) {
    keys.Press("down");
    keys.Press("right");
    keys.Press("up");
    keys.Press("soft2");
    keys.Press("text:4");
    // Yes ends the dialog too, so no Back follows. The result is the same IDCANCEL that Back
    // gives, which is why the effects are checked one by one below.
    if (keys.WaitForWindow(u"Warning")) keys.Press("soft1");
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(temp.Events("MessageBox").at(0)["answer"], "yes");
  EXPECT_EQ(SettingsFile(), kHomeAutoReceive);
  // No activation follows the stop, unlike with Start.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"find CRV0:", "stop"}));
  EXPECT_EQ(SettingsDword(settings::kDisable), 1u);
  EXPECT_EQ(MailSound(), u"\\Windows\\Default.wav");
  // The backup is removed once it has been used; a later restore could otherwise bring back an
  // outdated sound.
  EXPECT_FALSE(SettingsText(settings::kSoundBackup));
}

// Start on a running device with a stand-in service registered as the background
// service: the device's service manager stops the running instance and starts it
// again.
class StartOnRunningDeviceTest : public ConfigFixture {};

TEST_F(StartOnRunningDeviceTest, TheRunningServiceIsStoppedAndStartedAgain) {
  // The library goes to the path that the Dll value below names, and both must be in place before
  // the device starts.
  InstallOnDevice(temp, "TestService.so", u"\\Program Files\\Corvane\\CorvSvc.dll");
  // Prefix and Index together make CRV0:, the name Start looks for. With other values the running
  // service would not be found and there would be no stop.
  for (const auto& value : std::vector<std::vector<std::string>>{
           {"Dll", "--sz", "\\Program Files\\Corvane\\CorvSvc.dll"},
           {"Prefix", "--sz", "CRV"},
           {"Index", "--dword", "0"},
           {"Order", "--dword", "1"}}) {
    std::vector<std::string> arguments = {"reg", "set", "HKLM\\Services\\CorvSvc"};
    arguments.insert(arguments.end(), value.begin(), value.end());
    ASSERT_EQ(Corvdevice(temp, arguments).exitCode, 0);
  }
  RunningDevice running(temp);
  // The first start comes from the device itself. Waiting for it makes sure that Start meets a
  // running service.
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  // Replaces the recording services with the device's own manager, so the stop and start below
  // really happen.
  platform.services = device->GetPlatform().services;
  EXPECT_EQ(RunMainDialog([](KeyDriver& keys) { keys.Press("soft1"); }), IDOK);
  // The count covers the whole journal, so 2 means the device's own start and one more.
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 2));
  std::vector<std::string> order;
  // Other events may stand between these, so they are filtered out. An entry without an event name
  // reads as an empty string and is passed over as well.
  for (const auto& entry : temp.Journal()) {
    std::string event = entry.value("event", "");
    if (event == "ServiceStart" || event == "ServiceStop") order.push_back(event);
  }
  // The stop must lie between the two starts; counting the starts alone would not show that the
  // first instance had ended.
  EXPECT_EQ(order, (std::vector<std::string>{"ServiceStart", "ServiceStop", "ServiceStart"}));
  EXPECT_EQ(SettingsDword(settings::kDisable), 0u);
}

}  // namespace
}  // namespace corv::test
