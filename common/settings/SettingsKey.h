// The settings key of the system and the names of its values and of the device keys
// the system reads or changes.
#pragma once

#include "platform/Registry.h"

namespace corv::settings {

inline constexpr const char16_t* kKeyPath = u"Software\\Tessaline Corvane";
// KEY_READ | KEY_WRITE; every deliverable opens the settings key with it.
inline constexpr REGSAM kAccess = 0x2001F;

inline constexpr const char16_t* kDisable = u"Disable";
inline constexpr const char16_t* kShowNotification = u"ShowNotification";
inline constexpr const char16_t* kAutoDownload = u"AutoDownload";
inline constexpr const char16_t* kEnableSleep = u"EnableSleep";
inline constexpr const char16_t* kSleepTime = u"SleepTime";
inline constexpr const char16_t* kSound = u"Sound";
inline constexpr const char16_t* kSoundBackup = u"Soundbackup";
inline constexpr const char16_t* kAccountQueue = u"AccountQueue";

// ShowNotification bits.
inline constexpr DWORD kAlertWindow = 0x1;
inline constexpr DWORD kAlertSound = 0x2;
inline constexpr DWORD kAlertVibrate = 0x4;

// The device's own new-mail sound, and the text that silences it.
inline constexpr const char16_t* kMailSoundKeyPath = u"ControlPanel\\Sounds\\E-mail";
inline constexpr const char16_t* kMailSoundValue = u"Sound";
inline constexpr const char16_t* kSilentSound = u"*None*";

// The system volume; sounds play only when it is not 0.
inline constexpr const char16_t* kSystemSoundKeyPath = u"ControlPanel\\SoundCategories\\System";
inline constexpr const char16_t* kInitVol = u"InitVol";

// Buffer size, in characters, for paths and texts read from the registry.
inline constexpr DWORD kTextCapacity = 260;

}  // namespace corv::settings
