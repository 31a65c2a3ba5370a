// A GUID as the platform writes it in the registry:
// "{538E6602-66F0-4596-9782-57D0DC1F698F}", upper-case hexadecimal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace corv {

std::u16string GuidToText(const GUID& guid);

// The GUID of a text in that form, braces included, hexadecimal digits in either
// case; none for anything else.
std::optional<GUID> GuidFromText(std::u16string_view text);

}  // namespace corv
