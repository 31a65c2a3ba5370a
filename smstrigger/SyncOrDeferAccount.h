// SyncOrDeferAccount: what the SMS rule client does with each account an SMS
// triggered. Outside the nightly sleep window it asks for a send/receive at once;
// inside it, the account joins AccountQueue and the starter program is scheduled for
// the window's end, when it syncs every queued account. Runs on the SMS transport's
// thread while the settings-file lock is held, which keeps two appends apart.
#pragma once

#include <optional>
#include <string_view>

#include "platform/Platform.h"
#include "platform/Types.h"
#include "settings/SleepWindow.h"

namespace corv {

class Clock;
class SettingsRegistry;

// The local time at which a sync requested at now is to run, as a file time on the
// local scale, or none when now lies outside the window. Bounds that do not form a
// time of day (hour above 23, minute above 59) mean no window.
std::optional<FILETIME> SleepWindowEnd(Clock& clock, const SYSTEMTIME& now,
                                       const SleepWindow& window);

// Adds name to AccountQueue unless it is there already under a case-insensitive
// comparison. settingsKey holds the open settings key. False when memory for the
// list could not be had and nothing was written.
bool AppendToAccountQueue(SettingsRegistry& settingsKey, std::u16string_view name);

// libraryPath is the device path of the calling library; the starter is scheduled
// from the same folder.
void SyncOrDeferAccount(const Platform& platform, std::u16string_view libraryPath,
                        std::u16string_view name);

}  // namespace corv
