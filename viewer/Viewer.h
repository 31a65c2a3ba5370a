// The viewer program's run: one instance per device; a second start brings the first
// one's window forward and ends.
#pragma once

#include "platform/Platform.h"
#include "platform/Types.h"

namespace corv::viewer {

// module holds the viewer's resources; gives the exit code, 0.
int RunViewer(const Platform& platform, HINSTANCE module);

}  // namespace corv::viewer
