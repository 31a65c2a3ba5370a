// The platform's text list (REG_MULTI_SZ data): NUL-terminated strings ended by an
// empty string.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corv {

// The names of a list, in order, up to the first empty string or the end of the data.
std::vector<std::u16string> SplitTextList(std::u16string_view data);

// The data of a list: every name with its NUL, then one more NUL.
std::u16string JoinTextList(const std::vector<std::u16string>& names);

}  // namespace corv
