/*
 * Splits and joins NUL-separated lists; whatever follows the first empty string is lost in a
 * split.
 */
#include "text/TextList.h"

namespace corv {

std::vector<std::u16string> SplitTextList(std::u16string_view data) {
  std::vector<std::u16string> names;
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find(u'\0', start);
    // A last name without its NUL still counts.
    if (end == std::u16string_view::npos) end = data.size();
    if (end == start) break;
    names.emplace_back(data.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::u16string JoinTextList(const std::vector<std::u16string>& names) {
  std::u16string data;
  for (const auto& name : names) {
    // An empty name here would end the list early when it is split again.
    data += name;
    data.push_back(u'\0');
  }
  data.push_back(u'\0');
  return data;
}

}  // namespace corv
