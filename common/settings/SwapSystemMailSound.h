// Silences the device's own new-mail sound while the system alerts by sound or
// vibration, keeping it as Soundbackup under the settings key, and gives it back
// otherwise. Both directions may run any number of times.
#pragma once

#include "platform/Types.h"

namespace corv {

class Registry;
class SettingsRegistry;

// settingsKey holds the open settings key; alertBits is a ShowNotification value.
void SwapSystemMailSound(Registry& registry, SettingsRegistry& settingsKey, DWORD alertBits);

}  // namespace corv
