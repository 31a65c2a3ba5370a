/*
 * Checks how a filter is cut into words and how those words decide whether a subject passes; the
 * table of the second test relies on the splitting that the first one pins down.
 */
#include "smstrigger/FilterMatch.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

TEST(FilterWords, SplitsAtSpacesAloneWithoutEmptyWords) {
  using Words = std::vector<std::u16string_view>;
  EXPECT_EQ(FilterWords(u"inbox mail"), (Words{u"inbox", u"mail"}));
  EXPECT_EQ(FilterWords(u"  inbox   mail  "), (Words{u"inbox", u"mail"}));
  // A tab or a line break does not separate words, so the whole text stays one word.
  EXPECT_EQ(FilterWords(u"a\tb\nc"), (Words{u"a\tb\nc"}));
  EXPECT_TRUE(FilterWords(u"").empty());
  EXPECT_TRUE(FilterWords(u"    ").empty());
}

// One matching word is enough: "inbox mail" passes "You have new mail" through "mail". An absent
// filter passes even an empty subject, while a present filter without words passes nothing.
TEST(PassesFilter, MatchesAWordAsASubstringCaseCounting) {
  struct Case {
    std::optional<std::u16string> filter;
    std::u16string subject;
    bool passes;
  } cases[] = {
      {u"Alert", u"MailAlert", true},
      {u"Alert", u"MAILALERT", false},
      {u"inbox mail", u"You have new mail", true},
      {u"Mail", u"You have new mail", false},
      {u"@", u"alerts@example.com", true},
      {std::nullopt, u"anything", true},
      {std::nullopt, u"", true},
      {u"", u"anything", false},
      {u"   ", u"anything", false},
      {u"x\ty", u"x y", false},
      {u"x\ty", u"ax\tyb", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PassesFilter(c.filter, c.subject), c.passes)
        << (c.filter ? std::string(c.filter->begin(), c.filter->end()) : std::string("(none)"))
        << " / " << std::string(c.subject.begin(), c.subject.end());
  }
}

}  // namespace
}  // namespace corv
