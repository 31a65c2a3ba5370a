// The text dump of a top-level window, for tests and the device's command line:
//
//   window "TITLE" class=CLASS
//   ID CLASS "TEXT" X,Y WxH [bold] [fixed] [hidden] [disabled] [focused] [checked]
//   ...                                 (one line per child, in child order)
//   menu "ITEM" "ITEM"... selected=N    (one line per open pop-up menu, outermost first)
//   softkeys "LEFT" "RIGHT"
//
// Texts are quoted and escaped as JSON strings; coordinates are screen pixels; a
// list box shows its selected item's text; bold and fixed tell the control's font
// (bold weight, fixed pitch); an open menu's highlighted item is numbered from 1, as
// the phone numbers the items; an empty soft key is "".
#pragma once

#include <string>

#include "platform/WindowTypes.h"

namespace corv::device {

struct WindowServices;

// The dump of the window as it stands; read on the window's own thread.
std::string DumpWindow(WindowServices& services, HWND topLevel);

}  // namespace corv::device
