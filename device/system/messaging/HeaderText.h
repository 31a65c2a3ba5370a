// The text of mail header fields: encoded words (=?charset?B|Q?...?=) and raw 8-bit
// bytes on reading, encoded words for anything beyond ASCII on writing. A word in a
// charset not known here, or malformed, stays as it was written.
#pragma once

#include <string>
#include <string_view>

#include "device/system/Export.h"

namespace corv::device {

CORV_SYSTEM_API std::u16string DecodeHeaderText(std::string_view raw);
// Plain ASCII as it is; other text as UTF-8 "B" encoded words of 64 characters
// at most, separated by a folding space.
CORV_SYSTEM_API std::string EncodeHeaderText(std::u16string_view text);

}  // namespace corv::device
