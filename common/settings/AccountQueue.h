// The accounts whose send/receive waits for the end of the sleep window: the text
// list "AccountQueue" of the settings key, appended to by the SMS trigger and worked
// off by the starter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/SettingsRegistry.h"

namespace corv {

// The queued names, in order; none when the value is absent or unreadable. Nothing
// (std::nullopt) when no buffer for the value could be had.
std::optional<std::vector<std::u16string>> ReadAccountQueue(SettingsRegistry& settingsKey);

}  // namespace corv
