// Reading a whole device file through the platform's file calls, as the settings
// file and the licence text are read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "platform/Types.h"

namespace corv {

// The file's bytes, opened as an existing file with the given sharing; none when it
// cannot be opened or read whole, or is 4 GB or larger.
std::optional<std::string> ReadWholeFile(const Platform& platform, std::u16string_view path,
                                         DWORD shareMode);

}  // namespace corv
