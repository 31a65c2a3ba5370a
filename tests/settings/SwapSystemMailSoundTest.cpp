/*
 * Checks how SwapSystemMailSound silences the device's new-mail sound and brings it back,
 * depending on the alert bits. Each test starts with a fresh in-memory registry that holds a sound
 * and an open settings key, calls Swap one or more times, and then reads two values: the sound
 * itself and its backup under the settings key. The backup carries the original from a silencing
 * call to a later restoring one, so the order of the calls within a test matters.
 */
#include "settings/SwapSystemMailSound.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "device/system/registry/SqliteRegistry.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "support/RegistryValues.h"
#include "text/TextBytes.h"

namespace corv {
namespace {

constexpr const char16_t* kDeviceSound = u"\\Windows\\Alarm1.wav";

// A device whose new-mail sound is kDeviceSound, and the settings key held open.
class SwapSystemMailSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetText(settings::kMailSoundKeyPath, settings::kMailSoundValue, kDeviceSound);
    // Written before the key is opened, so OpenSettingsKey finds it there with a DWORD of 0 in it.
    test::PutValue(*registry, HKEY_CURRENT_USER, settings::kKeyPath, settings::kDisable, REG_DWORD,
                   {0, 0, 0, 0});
    ASSERT_EQ(settingsKey.OpenSettingsKey(), ERROR_SUCCESS);
  }

  void SetText(const char16_t* path, const char16_t* name, std::u16string text) {
    // The stored data includes the closing NUL, which Text insists on when it reads a value back.
    text.push_back(u'\0');
    test::PutValue(*registry, HKEY_CURRENT_USER, path, name, REG_SZ, TextToBytes(text));
  }
  // A REG_SZ value without its NUL; none when missing.
  std::optional<std::u16string> Text(const char16_t* path, const char16_t* name) {
    auto value = test::GetValue(*registry, HKEY_CURRENT_USER, path, name);
    if (!value) return std::nullopt;
    EXPECT_EQ(value->type, REG_SZ);
    std::u16string text = BytesToText(value->data).value_or(u"");
    // Data without a closing NUL fails the test, but the text is still returned so that the
    // caller's comparison runs too.
    if (text.empty() || text.back() != u'\0') {
      ADD_FAILURE() << "not a text with its NUL";
      return text;
    }
    text.pop_back();
    return text;
  }
  std::optional<std::u16string> DeviceSound() {
    return Text(settings::kMailSoundKeyPath, settings::kMailSoundValue);
  }
  std::optional<std::u16string> Backup() {
    return Text(settings::kKeyPath, settings::kSoundBackup);
  }
  void Swap(DWORD alertBits) { SwapSystemMailSound(*registry, settingsKey, alertBits); }

  std::unique_ptr<device::SqliteRegistry> registry = device::SqliteRegistry::InMemory();
  // Has to stay below registry: members are initialised in the order of declaration, and this one
  // is built from *registry.
  SettingsRegistry settingsKey{*registry};
};

TEST_F(SwapSystemMailSoundTest, SoundOrVibrationSilencesAndEverythingElseRestores) {
  // Bits 2 and 4 each silence, alone or combined; bit 1 makes no difference, so 3 silences as 2
  // does, while 1 restores as 0 does.
  const struct {
    DWORD bits;
    bool silences;
  } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {6, true}, {7, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("alert bits " + std::to_string(c.bits));
    // From the device's own sound...
    Swap(c.bits);
    if (c.silences) {
      EXPECT_EQ(DeviceSound(), u"*None*");
      EXPECT_EQ(Backup(), kDeviceSound);
    } else {
      EXPECT_EQ(DeviceSound(), kDeviceSound);
      EXPECT_EQ(Backup(), std::nullopt);
    }
    // ...and from a silenced one.
    Swap(settings::kAlertSound);
    Swap(c.bits);
    EXPECT_EQ(DeviceSound(), c.silences ? u"*None*" : kDeviceSound);
    EXPECT_EQ(Backup(), c.silences ? std::optional<std::u16string>(kDeviceSound) : std::nullopt);
    // Restores the sound and clears the backup, so the next case starts from the device's own
    // sound again.
    Swap(0);
  }
}

TEST_F(SwapSystemMailSoundTest, SilencingTwiceThenRestoringOnceBringsBackTheOriginal) {
  Swap(settings::kAlertSound);
  // The sound is already "*None*" here. Backing that up would overwrite the original, and the
  // restore below would have nothing to bring back.
  Swap(settings::kAlertVibrate);
  EXPECT_EQ(Backup(), kDeviceSound);
  Swap(settings::kAlertWindow);
  EXPECT_EQ(DeviceSound(), kDeviceSound);
  EXPECT_EQ(Backup(), std::nullopt);
}

TEST_F(SwapSystemMailSoundTest, ASilentDeviceSoundIsNeverBackedUp) {
  for (const char16_t* silent : {u"*None*", u"*none*", u"*NONE*", u""}) {
    SetText(settings::kMailSoundKeyPath, settings::kMailSoundValue, silent);
    Swap(settings::kAlertSound | settings::kAlertVibrate);
    EXPECT_EQ(Backup(), std::nullopt);
    Swap(0);
    // The spelling has to survive as well: "*none*" must not come back as "*None*".
    EXPECT_EQ(DeviceSound(), silent);
  }
}

TEST_F(SwapSystemMailSoundTest, RestoringWithoutABackupLeavesTheDeviceSound) {
  Swap(0);
  Swap(settings::kAlertWindow);
  EXPECT_EQ(DeviceSound(), kDeviceSound);
  EXPECT_EQ(Backup(), std::nullopt);
}

TEST_F(SwapSystemMailSoundTest, WithoutTheMailSoundKeyNothingChanges) {
  // Plants a backup by hand, so that a restore has something to lose: with no key to write the
  // sound to, the backup must stay.
  SetText(settings::kKeyPath, settings::kSoundBackup, u"\\Windows\\Old.wav");
  ASSERT_EQ(registry->RegDeleteKeyW(HKEY_CURRENT_USER, settings::kMailSoundKeyPath), ERROR_SUCCESS);
  Swap(0);
  EXPECT_EQ(Backup(), u"\\Windows\\Old.wav");
  ASSERT_EQ(settingsKey.RemoveValue(settings::kSoundBackup), ERROR_SUCCESS);
  Swap(settings::kAlertSound);
  EXPECT_EQ(Backup(), std::nullopt);
  EXPECT_EQ(DeviceSound(), std::nullopt);
}

}  // namespace
}  // namespace corv
