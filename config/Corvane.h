// The configuration program's run: one instance per device; a second start brings
// the first one's window forward and ends.
#pragma once

#include <string>

#include "platform/Platform.h"
#include "platform/Types.h"

namespace corv::config {

// module holds the program's resources and programPath is its device path; gives
// the exit code, 0.
int RunCorvane(const Platform& platform, HINSTANCE module, const std::u16string& programPath);

}  // namespace corv::config
