// The text dump of a top-level window, for tests and the device's command line:
//
//   window "TITLE" class=CLASS
//   ID CLASS "TEXT" X,Y WxH [bold] [fixed] [hidden] [disabled] [focused] [checked]
//   ...                                 (one line per child, in child order)
//   softkeys "LEFT" "RIGHT"
//
// Texts are quoted and escaped as JSON strings; coordinates are screen pixels; a
// list box shows its selected item's text; bold and fixed tell the control's font
// (bold weight, fixed pitch); an empty soft key is "".
#pragma once

#include <string>

#include "platform/WindowTypes.h"

namespace corv::device {

struct WindowServices;

// The dump of the window as it stands; read on the window's own thread.
std::string DumpWindow(WindowServices& services, HWND topLevel);

}  // namespace corv::device
