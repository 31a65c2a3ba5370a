/*
 * Splits a filter at its spaces and looks for each word as a plain substring, so "cat" also passes
 * "concatenate".
 */
#include "smstrigger/FilterMatch.h"

namespace corv {

std::vector<std::u16string_view> FilterWords(std::u16string_view filter) {
  std::vector<std::u16string_view> words;
  std::size_t start = 0;
  while (start < filter.size()) {
    std::size_t end = filter.find(u' ', start);
    if (end == std::u16string_view::npos) end = filter.size();
    if (end > start) words.push_back(filter.substr(start, end - start));
    // For "a", two spaces and "b", start goes 0, 2, 3; the empty piece at 2 is skipped.
    start = end + 1;
  }
  return words;
}

bool PassesFilter(const std::optional<std::u16string>& filter, std::u16string_view subject) {
  if (!filter) return true;
  for (std::u16string_view word : FilterWords(*filter)) {
    if (subject.find(word) != std::u16string_view::npos) return true;
  }
  return false;
}

// The name is tested here because TriggerMatchingAccounts dereferences it afterwards.
bool AccountTakesSms(const AccountSettings& account, std::u16string_view sender,
                     std::u16string_view text) {
  return account.name && !account.name->empty() && PassesFilter(account.sender, sender) &&
         PassesFilter(account.body, text);
}

}  // namespace corv
