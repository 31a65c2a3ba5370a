/*
 * Moves the mail sound between its own registry value and the backup, choosing the direction by
 * the alert bits: 0x3 silences it, 0x1 alone restores it.
 */
#include "settings/SwapSystemMailSound.h"

#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "text/WideText.h"

namespace corv {

void SwapSystemMailSound(Registry& registry, SettingsRegistry& settingsKey, DWORD alertBits) {
  SettingsRegistry mailSound(registry);
  if (mailSound.OpenKey(HKEY_CURRENT_USER, settings::kMailSoundKeyPath, settings::kAccess) !=
      ERROR_SUCCESS) {
    return;
  }
  char16_t text[settings::kTextCapacity] = {};
  DWORD count = settings::kTextCapacity;
  if ((alertBits & (settings::kAlertSound | settings::kAlertVibrate)) != 0) {
    mailSound.ReadText(settings::kMailSoundValue, text, &count);
    // A sound that is already silenced keeps the backup made when it was silenced.
    if (text[0] != 0 && !EqualsIgnoreCase(WideView(text), settings::kSilentSound)) {
      // The backup comes first, so that a stop between the two writes leaves the original sound in
      // place.
      settingsKey.WriteText(settings::kSoundBackup, text);
      mailSound.WriteText(settings::kMailSoundValue, settings::kSilentSound);
    }
  } else {
    // A failed read leaves text empty, so without a backup the device's sound is not touched.
    settingsKey.ReadText(settings::kSoundBackup, text, &count);
    if (text[0] != 0) mailSound.WriteText(settings::kMailSoundValue, text);
    settingsKey.RemoveValue(settings::kSoundBackup);
  }
}

}  // namespace corv
