/*
 * Checks conversion between UTF-8 and UTF-16, comparison without regard to case, and lists of
 * NUL-terminated strings, using fixed inputs that include malformed text.
 */
#include "text/Utf.h"

#include <gtest/gtest.h>

#include "text/TextList.h"
#include "text/WideText.h"

namespace corv {
namespace {

TEST(Utf, RoundTripsEveryPlane) {
  // Holds characters of one, two, three and four bytes in UTF-8; the emoji is a surrogate pair in
  // UTF-16.
  const std::u16string text = u"A\u00e9\u20ac\U0001F600z";
  EXPECT_EQ(ToUtf8(text), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(ToUtf16(ToUtf8(text)), text);
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
  // Each undecodable byte gives one U+FFFD, rather than one for the whole sequence: C0 80 gives
  // two. In the last case E2 82 gives two and the z survives.
  struct Case {
    std::string utf8;
    std::u16string expected;
  } cases[] = {
      {"\xFF", u"\uFFFD"},                      // never a lead byte
      {"\xC3", u"\uFFFD"},                      // truncated sequence
      {"\xC0\x80", u"\uFFFD\uFFFD"},            // overlong NUL
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"a\xE2\x82z", u"a\uFFFD\uFFFDz"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf16(c.utf8), c.expected) << c.utf8;
  EXPECT_EQ(ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
  EXPECT_TRUE(HasUnpairedSurrogate(std::u16string(u"a") + char16_t(0xDC00)));
  EXPECT_FALSE(HasUnpairedSurrogate(u"\U0001F600"));
}

TEST(WideText, ComparesIgnoringCaseBeyondAscii) {
  EXPECT_TRUE(EqualsIgnoreCase(u"Home", u"HOME"));
  EXPECT_TRUE(EqualsIgnoreCase(u"\u00c9t\u00e9", u"\u00e9T\u00c9"));
  EXPECT_FALSE(EqualsIgnoreCase(u"Home", u"Homes"));
  EXPECT_LT(CompareIgnoreCase(u"abc", u"ABD"), 0);
}

TEST(TextList, SplitsUpToTheFirstEmptyString) {
  // The empty string after "bc" ends the list, so "d" is dropped. The count of 9 keeps the NULs
  // inside the literal.
  EXPECT_EQ(SplitTextList(std::u16string(u"a\0bc\0\0d\0\0", 9)),
            (std::vector<std::u16string>{u"a", u"bc"}));
  EXPECT_TRUE(SplitTextList(std::u16string(1, u'\0')).empty());
  EXPECT_EQ(SplitTextList(u"tail"), (std::vector<std::u16string>{u"tail"}));
  EXPECT_EQ(JoinTextList({u"a", u"bc"}), std::u16string(u"a\0bc\0\0", 6));
}

}  // namespace
}  // namespace corv
