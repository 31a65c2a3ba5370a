// Every deliverable finds its companion files (the settings file, the other programs,
// the sounds, the licence) in its own folder: the module's device path with
// everything after its last backslash replaced by the file's name.
#pragma once

#include <string>
#include <string_view>

namespace corv {

// modulePath up to and including its last backslash, then fileName; a path without a
// backslash gives a backslash followed by fileName.
std::u16string CompanionPath(std::u16string_view modulePath, std::u16string_view fileName);

}  // namespace corv
