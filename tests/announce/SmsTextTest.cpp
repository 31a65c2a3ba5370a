#include "announce/SmsText.h"

#include <gtest/gtest.h>

#include "announce/GammuInject.h"
#include "text/Utf.h"

namespace corv::announce {
namespace {

constexpr const char* kTemplate = "New mail for {account}: {count} from {from}";

TEST(SmsTextTest, FillsTheTemplate) {
  EXPECT_EQ(ComposeSmsText(kTemplate, "Work", 3, "Ann Smith"),
            "New mail for Work: 3 from Ann Smith");
  EXPECT_EQ(ComposeSmsText("{count} {count} for {account}", "Work", 2, "x"), "2 2 for Work");
}

// What a mail's sender writes in its From reaches the SMS without control or direction
// characters, and short enough that the whole SMS, the configured words whole, is one SMS.
TEST(SmsTextTest, KeepsWhatTheSenderControlsWithinOneCleanSms) {
  struct Case {
    std::string from;
    std::string expected;
  } cases[] = {
      {"Ann\r\nX-Injected: yes", "New mail for Work: 1 from AnnX-Injected: yes"},
      {"Ann\x1b[31m\x7f\xc2\x85", "New mail for Work: 1 from Ann[31m"},
      {"\xe2\x80\xae"
       "evil\xe2\x80\xac\xe2\x81\xa6",
       "New mail for Work: 1 from evil"},
      {std::string(500, 'a'), "New mail for Work: 1 from " + std::string(160 - 26, 'a')},
      // One character beyond the GSM alphabet makes a 70-unit SMS.
      {"Ωmega \xe4\xb8\xad" + std::string(200, 'b'),
       "New mail for Work: 1 from Ωmega \xe4\xb8\xad" + std::string(70 - 26 - 7, 'b')},
      // A surrogate pair is never cut in half.
      {std::string(42, 'c') + "\xf0\x9f\x98\x80\xf0\x9f\x98\x80",
       "New mail for Work: 1 from " + std::string(42, 'c') + "\xf0\x9f\x98\x80"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.from);
    std::string text = ComposeSmsText(kTemplate, "Work", 1, test.from);
    EXPECT_EQ(text, test.expected);
    EXPECT_TRUE(FitsOneSms(ToUtf16(text)));
    for (char16_t c : ToUtf16(text)) EXPECT_GE(c, 0x20);
  }
}

TEST(SmsTextTest, CountsTheGsmExtensionTwice) {
  bool gsm = false;
  EXPECT_EQ(SmsLength(u"a{b}€", gsm), 8u);
  EXPECT_TRUE(gsm);
  EXPECT_EQ(SmsLength(u"a`b", gsm), 3u);
  EXPECT_FALSE(gsm);
  EXPECT_TRUE(FitsOneSms(std::u16string(80, u'[')));
  EXPECT_FALSE(FitsOneSms(std::u16string(81, u'[')));
  // A template longer than one SMS is cut too.
  EXPECT_TRUE(FitsOneSms(ToUtf16(ComposeSmsText(std::string(300, 'x'), "Work", 1, ""))));
}

TEST(SmsTextTest, TakesOnlyPhoneNumbersForTheInjectProgram) {
  for (const char* good : {"+4915100000000", "123", "5556667778889990001"})
    EXPECT_TRUE(IsPhoneNumber(good)) << good;
  for (const char* bad : {"", "+", "12", "-text", "+49 151", "123456789012345678901", "12a"})
    EXPECT_FALSE(IsPhoneNumber(bad)) << bad;
}

}  // namespace
}  // namespace corv::announce
