// ShowMessage: the program's message box, with its text and caption each given as
// a string-table number (MAKEINTRESOURCEW) or as a text.
#pragma once

#include "platform/Platform.h"
#include "platform/WindowTypes.h"

namespace corv::config {

// A caption number of 0 (null) shows no caption of the program's own. Gives the
// answer (IDYES, IDNO, ...), 0 when no box could be shown.
int ShowMessage(const Platform& platform, HINSTANCE resources, HWND owner, LPCWSTR text,
                LPCWSTR caption, UINT type);

}  // namespace corv::config
