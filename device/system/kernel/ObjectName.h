// The file name under which a device-wide object name lives in the device's run/
// folder. Any text is a valid object name ("{266CB5A0-...}", "SYSTEM/ShellAPIReady");
// its file name holds only letters, digits and "-_.{}" and stays short.
#pragma once

#include <string>
#include <string_view>

#include "device/system/Export.h"

namespace corv::device {

// "KIND-" followed by the name: letters, digits and "-_.{}" as they are, every other
// UTF-16 code unit as "%XXXX". Different names give different file names; a very
// long name is cut and ends in "~" and a hash of the whole name instead.
CORV_SYSTEM_API std::string ObjectFileStem(std::string_view kind, std::u16string_view name);

}  // namespace corv::device
