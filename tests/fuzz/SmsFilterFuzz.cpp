// An account's SMS filters against an SMS's sender and text, both of any UTF-16 code
// units, compared with a plain reference: the filter's words are the runs between
// spaces, and a word passes when it stands somewhere in the subject, unit for unit.
#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzText.h"
#include "smstrigger/FilterMatch.h"

namespace corv {
namespace {

std::vector<std::u16string> ReferenceWords(const std::u16string& filter) {
  std::vector<std::u16string> words;
  std::u16string word;
  for (char16_t unit : filter) {
    if (unit == u' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(unit);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool StandsAt(const std::u16string& subject, std::size_t at, const std::u16string& word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (subject[at + i] != word[i]) return false;
  }
  return true;
}

bool ReferencePasses(const std::optional<std::u16string>& filter, const std::u16string& subject) {
  if (!filter) return true;
  for (const std::u16string& word : ReferenceWords(*filter)) {
    for (std::size_t at = 0; at + word.size() <= subject.size(); ++at) {
      if (StandsAt(subject, at, word)) return true;
    }
  }
  return false;
}

std::optional<std::u16string> MaybeFilter(FuzzedDataProvider& input) {
  if (input.ConsumeIntegralInRange<int>(0, 7) == 0) return std::nullopt;
  return fuzz::ConsumeUtf16(input, 32);
}

}  // namespace
}  // namespace corv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv;
  FuzzedDataProvider input(data, size);
  std::optional<std::u16string> senderFilter = MaybeFilter(input);
  std::optional<std::u16string> bodyFilter = MaybeFilter(input);
  std::u16string sender = fuzz::ConsumeUtf16(input, 32);
  std::u16string text = fuzz::ConsumeUtf16(input, 200);

  if (senderFilter) {
    std::vector<std::u16string_view> words = FilterWords(*senderFilter);
    std::vector<std::u16string> expected = ReferenceWords(*senderFilter);
    FUZZ_CHECK(words.size() == expected.size());
    for (std::size_t i = 0; i < words.size(); ++i) FUZZ_CHECK(words[i] == expected[i]);
  }
  FUZZ_CHECK(PassesFilter(senderFilter, sender) == ReferencePasses(senderFilter, sender));
  FUZZ_CHECK(PassesFilter(bodyFilter, text) == ReferencePasses(bodyFilter, text));
  return 0;
}
