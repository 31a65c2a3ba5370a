// The Options dialog on a device: what it shows from the settings key and the
// device's locale, the sound list over the three folders, the preview, and what OK
// and Cancel write.
#include "config/OptionsDialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/SystemNames.h"
#include "config/ConfigResources.h"
#include "config/TimeFormat.h"
#include "device/system/clock/DeviceLocale.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "settings/SleepWindow.h"
#include "support/ConfigFixture.h"
#include "text/Utf.h"

namespace corv::test {
namespace {

using namespace corv::config;

// Run and Shown build a fresh dialog for each call, so what a test sees comes from the settings
// and the locale at that moment and not from an earlier run.
class OptionsDialogTest : public ConfigFixture {
 protected:
  // Runs the dialog; look sees it once it is up, then the keys are pressed.
  INT_PTR Run(const std::function<void(KeyDriver&)>& script) {
    // Lives until RunDialog has returned, which happens once the script has pressed a key that
    // closes the dialog.
    OptionsDialog options(platform, Module(), kProgramPath);
    return RunDialog(options, kOptionsDialog, kOptionsCaption, script);
  }
  // The dump is taken before the keys, so it shows the dialog untouched. The keys must close it;
  // the default is Cancel, so that merely looking writes nothing to the settings.
  DumpView Shown(const std::vector<const char*>& keysAfter = {"soft2"}) {
    DumpView view;
    Run([&](KeyDriver& keys) {
      view = ParseDump(keys.Dump());
      for (const char* key : keysAfter) keys.Press(key);
    });
    return view;
  }
  void SetLocale(const std::string& locale) {
    // A failed assertion here leaves this helper but not the test that called it, which then goes
    // on with the old locale.
    ASSERT_TRUE(device->Config().Update([&](device::DeviceSettings& s) { s.locale = locale; }));
  }
};

TEST_F(OptionsDialogTest, WithNothingStoredNothingIsTickedAndTheWindowIsTenToSeven) {
  DumpView view = Shown();
  // The keys read no value at all here, which must look the same as every option being off.
  for (int box :
       {kSleepCheck, kAutoDownloadCheck, kPlaySoundCheck, kNotificationCheck, kVibrateCheck}) {
    EXPECT_FALSE(view.controls[box].Has("checked")) << box;
  }
  EXPECT_EQ(view.Text(kSleepCheck), "Auto Receive Sleep period");
  EXPECT_TRUE(view.controls[kSleepCheck].Has("bold"));
  EXPECT_EQ(view.Text(kSleepFromPicker), "From: 10:00 PM");
  EXPECT_EQ(view.Text(kSleepUntilPicker), "Until: 7:00 AM");
  // The pickers follow the sleep box, the sound file the sound box.
  for (int control : {kSleepFromPicker, kSleepUntilPicker, kSoundLabel, kSoundList}) {
    EXPECT_TRUE(view.controls[control].Has("disabled")) << control;
  }
  EXPECT_EQ(view.Text(kSoundList), "Alarm.wav") << "no Notify.wav beside the program: item 0";
  EXPECT_EQ(view.leftSoftKey, "OK");
  EXPECT_EQ(view.rightSoftKey, "Cancel");
}

TEST_F(OptionsDialogTest, TheStoredOptionsAreShown) {
  // 5 is 1 for the notification window plus 4 for vibration. The 2 for the sound is missing, so
  // "Play sound" is clear and the sound list stays disabled.
  SetSettingsDword(settings::kShowNotification, 5);
  SetSettingsDword(settings::kAutoDownload, 1);
  SetSettingsDword(settings::kEnableSleep, 1);
  // The four numbers are From hour and minute, then Until hour and minute, on a 24-hour clock: 23,
  // 15 appears as 11:15 PM. Pack puts them into the one DWORD that the setting holds.
  SetSettingsDword(settings::kSleepTime, SleepWindow{23, 15, 6, 45}.Pack());
  DumpView view = Shown();
  EXPECT_TRUE(view.controls[kNotificationCheck].Has("checked"));
  EXPECT_FALSE(view.controls[kPlaySoundCheck].Has("checked"));
  EXPECT_TRUE(view.controls[kVibrateCheck].Has("checked"));
  EXPECT_TRUE(view.controls[kAutoDownloadCheck].Has("checked"));
  EXPECT_TRUE(view.controls[kSleepCheck].Has("checked"));
  EXPECT_EQ(view.Text(kSleepFromPicker), "From: 11:15 PM");
  EXPECT_EQ(view.Text(kSleepUntilPicker), "Until: 6:45 AM");
  EXPECT_FALSE(view.controls[kSleepFromPicker].Has("disabled"));
  EXPECT_TRUE(view.controls[kSoundList].Has("disabled"));
}

TEST_F(OptionsDialogTest, AStoredWindowOfZeroIsNotSetEvenWithTheSleepBoxTicked) {
  SetSettingsDword(settings::kEnableSleep, 1);
  // Zero is treated like a missing value and gives the default window. Taken as a time it would
  // show midnight in both pickers.
  SetSettingsDword(settings::kSleepTime, 0);
  DumpView view = Shown();
  EXPECT_TRUE(view.controls[kSleepCheck].Has("checked"));
  EXPECT_EQ(view.Text(kSleepFromPicker), "From: 10:00 PM");
  EXPECT_EQ(view.Text(kSleepUntilPicker), "Until: 7:00 AM");
}

TEST_F(OptionsDialogTest, TimeFormatsFollowTheLocale) {
  // In the format h has no leading zero and goes with tt for AM or PM, while HH is a two-digit
  // 24-hour number; the quotes make the colon literal. So seven in the morning is "7:00 AM" in one
  // locale and "07:00" in the others.
  const struct {
    const char* locale;
    const char16_t* format;
    const char* from;
    const char* until;
  } cases[] = {
      {"en-US", u"h':'mm tt", "From: 10:00 PM", "Until: 7:00 AM"},
      {"en-GB", u"HH':'mm", "From: 22:00", "Until: 07:00"},
      {"de-DE", u"HH':'mm", "From: 22:00", "Until: 07:00"},
  };
  for (const auto& each : cases) {
    SetLocale(each.locale);
    // The format is checked by itself first and then through the pickers, so a failure tells
    // whether the format or its use is wrong. Both sides are turned into UTF-8 to be readable in
    // the failure message.
    EXPECT_EQ(ToUtf8(BuildTimeFormat(*platform.locale)), ToUtf8(each.format)) << each.locale;
    DumpView view = Shown();
    EXPECT_EQ(view.Text(kSleepFromPicker), each.from) << each.locale;
    EXPECT_EQ(view.Text(kSleepUntilPicker), each.until) << each.locale;
  }
}

TEST_F(OptionsDialogTest, SoundsOfAllThreeFoldersInOneSortedListWithTheStoredOneSelected) {
  // Chime.wav is put here although another folder has one too, so that the list must keep two
  // entries of the same name. The text file must not turn up in the list.
  PutFile(u"\\Program Files\\Corvane\\Notify.wav", "RIFF");
  PutFile(u"\\Program Files\\Corvane\\Chime.wav", "RIFF");
  PutFile(u"\\Program Files\\Corvane\\readme.txt", "not a sound");
  // The rows run in order on one registry. The first needs the value to be absent, as each OK
  // stores a full path; the later rows overwrite it. The path in the third row comes back in the
  // spelling of the folder and file found, not in that of the stored text.
  struct Case {
    std::optional<std::u16string> stored;
    std::string selected;
    std::u16string written;
  } cases[] = {
      // Empty: the program's own Notify.wav.
      {std::nullopt, "Notify.wav", u"\\Program Files\\Corvane\\Notify.wav"},
      {u"", "Notify.wav", u"\\Program Files\\Corvane\\Notify.wav"},
      // Compared without regard to case.
      {u"\\application data\\SOUNDS\\ring.WAV", "Ring.wav",
       u"\\Application Data\\Sounds\\Ring.wav"},
      // Outside the three folders: item 0, whose path OK stores.
      {u"\\Temp\\Ring.wav", "Alarm.wav", u"\\Windows\\Alarm.wav"},
  };
  for (const Case& each : cases) {
    if (each.stored) SetSettingsText(settings::kSound, *each.stored);
    std::vector<std::string> items;
    Run([&](KeyDriver& keys) {
      DumpView view = ParseDump(keys.Dump());
      EXPECT_EQ(view.Text(kSoundList), each.selected);
      // Disabled controls are passed over: auto download, then "Play sound", which
      // needs a tick for the sound list to take the focus.
      keys.Press("down");
      keys.Press("down");
      keys.Press("action");
      keys.Press("down");
      // Walk the whole list: the first item comes back after the last.
      std::string first = ParseDump(keys.Dump()).Text(kSoundList);
      // Each item is noted before moving on, and the walk ends when the first text returns, here
      // after seven steps. The limit of ten stops it if the list should fail to wrap. Comparing by
      // text works because no row starts on Chime.wav, the one name that occurs twice.
      for (std::string item = first; items.size() < 10;) {
        items.push_back(item);
        keys.Press("right");
        item = ParseDump(keys.Dump()).Text(kSoundList);
        if (item == first) break;
      }
      // Back on the item selected at first; untick "Play sound" again and keep the rest.
      keys.Press("up");
      keys.Press("action");
      keys.Press("soft1");
    });
    std::vector<std::string> sorted = {"Alarm.wav",   "Bells.wav",  "Chime.wav", "Chime.wav",
                                       "Default.wav", "Notify.wav", "Ring.wav"};
    // The walk starts at the selected item, so the expected order is turned to start there too.
    // From Ring.wav it is Ring, Alarm, Bells, Chime, Chime, Default, Notify.
    std::rotate(sorted.begin(), std::find(sorted.begin(), sorted.end(), each.selected),
                sorted.end());
    EXPECT_EQ(items, sorted) << "from " << ToUtf8(each.stored.value_or(u"(none)"));
    // The name alone could not tell the folders apart, so this checks that an item keeps the
    // folder it came from.
    EXPECT_EQ(SettingsText(settings::kSound), each.written)
        << ToUtf8(each.stored.value_or(u"(none)"));
  }
}

TEST_F(OptionsDialogTest, OkWritesTheOptionsAndSilencesTheDevicesSoundForSoundOrVibration) {
  // With sound or vibration on, the device's own sound stays silenced and its backup must still be
  // Default.wav: silencing it a second time must not put "*None*" into the backup. With neither
  // on, the sound is restored from the backup and the backup is removed.
  const struct {
    std::vector<const char*> keys;
    DWORD alerts;
    std::u16string mailSound;
    std::optional<std::u16string> backup;
  } cases[] = {
      // From the sleep box down, past the disabled controls: auto download, "Play
      // sound", "Display notification window", "Vibrate".
      {{"down", "down", "down", "action"}, 1, u"\\Windows\\Default.wav", std::nullopt},
      {{"down", "down", "action"}, 2, u"*None*", u"\\Windows\\Default.wav"},
      {{"down", "down", "down", "down", "action"}, 4, u"*None*", u"\\Windows\\Default.wav"},
      {{}, 0, u"\\Windows\\Default.wav", std::nullopt},
  };
  for (const auto& each : cases) {
    // Every case starts with no alert and a silenced sound with its backup.
    SetSettingsDword(settings::kShowNotification, 0);
    SetSettingsText(settings::kSoundBackup, u"\\Windows\\Default.wav");
    {
      // The block ends the life of this registry object before the dialog is run.
      SettingsRegistry mail(*platform.registry);
      ASSERT_EQ(mail.OpenKey(HKEY_CURRENT_USER, settings::kMailSoundKeyPath, settings::kAccess),
                ERROR_SUCCESS);
      mail.WriteText(settings::kMailSoundValue, u"*None*");
    }
    EXPECT_EQ(Run([&](KeyDriver& keys) {
                for (const char* key : each.keys) keys.Press(key);
                keys.Press("soft1");
              }),
              IDOK);
    EXPECT_EQ(SettingsDword(settings::kShowNotification), each.alerts);
    // Boxes that are not ticked are stored as an explicit 0, not left absent.
    EXPECT_EQ(SettingsDword(settings::kEnableSleep), 0u);
    EXPECT_EQ(SettingsDword(settings::kAutoDownload), 0u);
    EXPECT_EQ(MailSound(), each.mailSound) << "alerts " << each.alerts;
    EXPECT_EQ(SettingsText(settings::kSoundBackup), each.backup) << "alerts " << each.alerts;
  }
}

TEST_F(OptionsDialogTest, TheSleepWindowIsWrittenOnlyWhileItsBoxIsTicked) {
  // 21:30 to 6:00, unlike the default, so a stored window that survives can be told from one
  // written out of the pickers' defaults.
  SetSettingsDword(settings::kSleepTime, SleepWindow{21, 30, 6, 0}.Pack());
  // Unticked: EnableSleep 0 and the stored window stays.
  Run([&](KeyDriver& keys) { keys.Press("soft1"); });
  EXPECT_EQ(SettingsDword(settings::kEnableSleep), 0u);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(SettingsDword(settings::kSleepTime), (SleepWindow{21, 30, 6, 0}.Pack()));

  // Ticked, the old window comes back in the pickers; From is moved an hour on and
  // Until is typed.
  DumpView ticked;
  // Action ticks the focused sleep box, which enables the pickers, so the next Down lands on From.
  // Right turns 21:30 into 22:30, the typed digits turn 6:00 into 5:15, and a further Down reaches
  // auto download.
  Run([&](KeyDriver& keys) {
    keys.Press("action");
    ticked = ParseDump(keys.Dump());
    keys.Press("down");
    keys.Press("right");
    keys.Press("down");
    keys.Press("text:0515");
    keys.Press("down");
    keys.Press("action");  // auto download
    keys.Press("soft1");
  });
  EXPECT_FALSE(ticked.controls[kSleepFromPicker].Has("disabled"));
  EXPECT_EQ(ticked.Text(kSleepFromPicker), "From: 9:30 PM");
  EXPECT_EQ(SettingsDword(settings::kEnableSleep), 1u);
  EXPECT_EQ(SettingsDword(settings::kSleepTime), (SleepWindow{22, 30, 5, 15}.Pack()));
  EXPECT_EQ(SettingsDword(settings::kAutoDownload), 1u);
}

TEST_F(OptionsDialogTest, CancelWritesNothing) {
  // Both ways out are tried on the same settings; the second run finds them untouched if the first
  // wrote nothing.
  for (const char* cancel : {"soft2", "back"}) {
    EXPECT_EQ(
        Run([&](KeyDriver& keys) {
          // Ticks the sleep box, passes both pickers, which are now enabled, and ticks auto
          // download and "Play sound". There are real changes to throw away.
          for (const char* key : {"action", "down", "down", "down", "action", "down", "action"})
            keys.Press(key);
          keys.Press(cancel);
        }),
        IDCANCEL);
  }
  for (const char16_t* name :
       {settings::kEnableSleep, settings::kSleepTime, settings::kAutoDownload,
        settings::kShowNotification, settings::kSound, settings::kSoundBackup}) {
    // Read both as a number and as text, so a value of either type would be noticed. A stored 0
    // would count as written too, since the optional would not be empty.
    EXPECT_FALSE(SettingsDword(name) || SettingsText(name)) << ToUtf8(name);
  }
  EXPECT_EQ(MailSound(), u"\\Windows\\Default.wav");
}

TEST_F(OptionsDialogTest, WithoutTheSettingsKeyOkClosesWithTheDefaultsAndWritesNothing) {
  // Without the key there is nowhere to write. OK must still close the dialog as usual, and the
  // tick made by the script gives it something it would otherwise have stored.
  DeleteSettingsKey();
  DumpView view;
  EXPECT_EQ(Run([&](KeyDriver& keys) {
              view = ParseDump(keys.Dump());
              keys.Press("action");
              keys.Press("soft1");
            }),
            IDOK);
  EXPECT_EQ(view.Text(kSleepFromPicker), "From: 10:00 PM");
  // Empty rather than 0, so the value is absent and OK has not brought the key back with it.
  EXPECT_FALSE(SettingsDword(settings::kEnableSleep));
  EXPECT_EQ(MailSound(), u"\\Windows\\Default.wav");
}

TEST_F(OptionsDialogTest, ASoundPlaysOnceWhenTheSelectionHasRestedForASecond) {
  // 2 ticks "Play sound" from the start, so the sound list is enabled and the third Down reaches
  // it.
  SetSettingsDword(settings::kShowNotification, 2);
  Run([&](KeyDriver& keys) {
    for (int i = 0; i < 3; ++i) keys.Press("down");  // the sound list
    // Alarm.wav, then quickly on to Chime.wav, where it rests.
    keys.Press("right");
    // The steps are Bells, Chime, Bells, Chime. Each change has to start the second's wait again,
    // or one of the sounds in between would be played.
    keys.Press("right");
    keys.Press("left");
    keys.Press("right");
    // Waits for the sound before cancelling, as closing the dialog earlier would leave the preview
    // no time to start.
    EXPECT_TRUE(temp.WaitForEvents("PlaySound", 1));
    keys.Press("soft2");
  });
  auto played = temp.Events("PlaySound");
  // Exactly one, so neither the items passed over nor the first stay on Chime.wav led to a sound.
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0]["file"], "\\Windows\\Chime.wav");
  EXPECT_EQ(played[0]["flags"], 0x20000) << "SND_FILENAME alone: the preview waits for the sound";
}

TEST_F(OptionsDialogTest, SoundFoldersByTheirIdentifiers) {
  // The program path matters for 0x8000, whose folder is what stands before the last backslash. A
  // program in the root gives an empty path, which is still a valid folder, while a path without a
  // backslash gives none. Identifiers not known to the dialog give none either.
  const struct {
    const char16_t* programPath;
    int folder;
    std::optional<std::u16string> path;
  } cases[] = {
      {kProgramPath, 0x24, u"\\Windows"},
      {kProgramPath, 0x8030, u"\\Application Data\\Sounds"},
      {kProgramPath, 0x8000, u"\\Program Files\\Corvane"},
      {u"\\Corvane.exe", 0x8000, u""},
      {u"Corvane.exe", 0x8000, std::nullopt},
      {kProgramPath, 0x8001, std::nullopt},
      {kProgramPath, 0x7777, std::nullopt},
  };
  for (const auto& each : cases) {
    // The folder is resolved on a dialog that is not running, so it depends on the platform and
    // the program path and not on a window.
    OptionsDialog options(platform, Module(), each.programPath);
    EXPECT_EQ(options.ResolveSoundFolder(each.folder), each.path) << std::hex << each.folder;
  }
}

TEST_F(OptionsDialogTest, OpenedFromTheMainDialogsMenuAndBackToIt) {
  std::vector<std::string> titles;
  RunMainDialog([&](KeyDriver& keys) {
    keys.Press("soft2");
    keys.Press("text:2");
    // Waiting after each change of window keeps the following keys from going to the window
    // before. If one does not appear, the script stops and the titles compared below are
    // incomplete.
    if (!keys.WaitForWindow(kOptionsCaption)) return;
    titles.push_back(ParseDump(keys.Dump()).title);
    keys.Press("action");
    keys.Press("soft1");
    if (!keys.WaitForWindow(names::kConfigurationCaption)) return;
    titles.push_back(ParseDump(keys.Dump()).title);
    keys.Press("back");
  });
  EXPECT_EQ(titles, (std::vector<std::string>{"Options", "Corvane Account Setup"}));
  // The tick was stored, so the dialog opened from the menu saves just as one that is run
  // directly.
  EXPECT_EQ(SettingsDword(settings::kEnableSleep), 1u);
}

}  // namespace
}  // namespace corv::test
