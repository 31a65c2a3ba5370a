// The SMS filters of an account: a filter is a list of words separated by spaces
// (U+0020 alone); it passes when one of its words occurs in the SMS's sender or text,
// compared code unit by code unit, case counting.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/AccountSettings.h"

namespace corv {

// The words of a filter; runs of spaces and spaces at either end give no empty word.
std::vector<std::u16string_view> FilterWords(std::u16string_view filter);

// A missing filter passes everything; a filter without words passes nothing.
bool PassesFilter(const std::optional<std::u16string>& filter, std::u16string_view subject);

// Whether an SMS starts the account's send/receive: the account has a name and the SMS
// passes both its sender and its text filter.
bool AccountTakesSms(const AccountSettings& account, std::u16string_view sender,
                     std::u16string_view text);

}  // namespace corv
