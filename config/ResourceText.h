// Strings of the program's string table, loaded whole whatever their length.
#pragma once

#include <optional>
#include <string>

#include "platform/WindowResources.h"

namespace corv::config {

// The string; an empty one when the table has no such string; none when no buffer
// for it can be had. The buffer starts at 256 characters and doubles until the
// string fits.
std::optional<std::u16string> LoadResourceString(Resources& resources, HINSTANCE module, UINT id);

}  // namespace corv::config
