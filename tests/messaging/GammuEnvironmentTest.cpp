// Reading the SMS that gammu-smsd hands its RunOnReceive program in the environment:
// the parts joined in order, the sender, and a clear refusal of what is no SMS.
#include "device/system/messaging/GammuEnvironment.h"

#include <gtest/gtest.h>

namespace corv::device {
namespace {

// Adds a UTF-8 locale so that reading gives no locale warning. The map is taken by value, which
// leaves the caller's case unchanged, and emplace keeps a LANG that is already there.
GammuEnvironment Utf8Daemon(GammuEnvironment environment) {
  environment.emplace("LANG", "C.UTF-8");
  return environment;
}

TEST(GammuEnvironment, ReadsTheSenderAndJoinsThePartsInTheirOrder) {
  struct Case {
    const char* name;
    GammuEnvironment environment;
    std::u16string from;
    std::u16string text;
  };
  // In the row with bad UTF-8 the literal is split after \xff, because the b would otherwise be
  // read as one more hex digit.
  const Case cases[] = {
      {"single",
       {{"SMS_MESSAGES", "1"}, {"SMS_1_NUMBER", "+4915112345"}, {"SMS_1_TEXT", "Neue Mail"}},
       u"+4915112345",
       u"Neue Mail"},
      {"three parts, the decoded text not needed",
       {{"SMS_MESSAGES", "3"},
        {"SMS_1_NUMBER", "alerts"},
        {"SMS_1_TEXT", "one "},
        {"SMS_2_NUMBER", "alerts"},
        {"SMS_2_TEXT", "two "},
        {"SMS_3_NUMBER", "alerts"},
        {"SMS_3_TEXT", "three"},
        {"DECODED_PARTS", "1"},
        {"DECODED_1_TEXT", "one two three"}},
       u"alerts",
       u"one two three"},
      {"ten parts are counted as numbers, not as text",
       [] {
         // Ten is the first count where the order of names and of numbers differ: SMS_10_TEXT
         // sorts before SMS_1_TEXT, so joining by name would start with "10,1,2,".
         GammuEnvironment many{{"SMS_MESSAGES", "10"}, {"SMS_1_NUMBER", "x"}};
         for (int part = 1; part <= 10; ++part)
           many["SMS_" + std::to_string(part) + "_TEXT"] = std::to_string(part) + ",";
         return many;
       }(),
       u"x", u"1,2,3,4,5,6,7,8,9,10,"},
      {"empty text", {{"SMS_MESSAGES", "1"}, {"SMS_1_NUMBER", "x"}, {"SMS_1_TEXT", ""}}, u"x", u""},
      {"no number is left to the transport to refuse",
       {{"SMS_MESSAGES", "1"}, {"SMS_1_TEXT", "hi"}},
       u"",
       u"hi"},
      {"non-ASCII",
       {{"SMS_MESSAGES", "1"}, {"SMS_1_NUMBER", "Bäcker"}, {"SMS_1_TEXT", "Grüße €😀"}},
       u"Bäcker",
       u"Grüße €😀"},
      {"bad UTF-8 is replaced",
       {{"SMS_MESSAGES", "1"},
        {"SMS_1_NUMBER", "x"},
        {"SMS_1_TEXT",
         "a\xff"
         "b"}},
       u"x",
       u"a\uFFFDb"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto sms = ReadGammuSms(Utf8Daemon(test.environment));
    ASSERT_TRUE(sms) << sms.ErrorMessage();
    EXPECT_EQ(sms->from, test.from);
    EXPECT_EQ(sms->text, test.text);
    // The count reported is that of SMS_MESSAGES, not the number of variables found.
    EXPECT_EQ(sms->parts, std::stoul(test.environment.at("SMS_MESSAGES")));
    EXPECT_EQ(sms->localeWarning, "");
  }
}

// A count must be a whole number from 1 to 255, and each part up to it must have its text. An
// unset text is refused, while an empty one is accepted in the test above.
TEST(GammuEnvironment, RefusesWhatIsNoSmsNamingTheVariable) {
  struct Case {
    GammuEnvironment environment;
    const char* named;
  };
  // The long run of nines does not fit in 64 bits and must still be refused as a count, not wrap
  // to some valid one. In the last row parts 1 and 3 are there, and the gap has to be named
  // instead of "ac" being returned.
  const Case cases[] = {
      {{}, "SMS_MESSAGES is not set"},
      {{{"SMS_MESSAGES", ""}}, "SMS_MESSAGES is \"\""},
      {{{"SMS_MESSAGES", "0"}}, "SMS_MESSAGES is \"0\""},
      {{{"SMS_MESSAGES", "-1"}}, "SMS_MESSAGES is \"-1\""},
      {{{"SMS_MESSAGES", "2x"}}, "SMS_MESSAGES is \"2x\""},
      {{{"SMS_MESSAGES", "256"}}, "not a count of 1 to 255"},
      {{{"SMS_MESSAGES", "99999999999999999999999"}}, "not a count"},
      {{{"SMS_MESSAGES", "1"}, {"SMS_1_NUMBER", "x"}}, "SMS_1_TEXT is not set"},
      {{{"SMS_MESSAGES", "3"}, {"SMS_1_TEXT", "a"}, {"SMS_3_TEXT", "c"}}, "part 2 of 3"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.named);
    // No locale is set here, and the error must still be about the SMS variables.
    auto sms = ReadGammuSms(test.environment);
    ASSERT_FALSE(sms);
    EXPECT_NE(sms.ErrorMessage().find(test.named), std::string::npos) << sms.ErrorMessage();
  }
}

// LC_ALL goes before LC_CTYPE and that before LANG, and an empty value counts as unset. With
// LC_ALL empty and LC_CTYPE set to POSIX, LANG=C.UTF-8 no longer helps and the warning is due.
// With none of them set it is due as well.
TEST(GammuEnvironment, WarnsOfADaemonWhoseLocaleIsNotUtf8) {
  struct Case {
    GammuEnvironment locale;
    bool warned;
  };
  const Case cases[] = {
      {{}, true},
      {{{"LANG", "C.UTF-8"}}, false},
      {{{"LANG", "de_DE.utf8"}}, false},
      {{{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, true},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "POSIX"}, {"LANG", "C.UTF-8"}}, true},
      {{{"LC_ALL", "en_US.UTF-8"}, {"LANG", "C"}}, false},
  };
  for (const Case& test : cases) {
    GammuEnvironment environment = test.locale;
    environment.insert({{"SMS_MESSAGES", "1"}, {"SMS_1_NUMBER", "x"}, {"SMS_1_TEXT", "Gr??e"}});
    auto sms = ReadGammuSms(environment);
    // A doubtful locale only adds a warning: the SMS is still read and its text passed on
    // unchanged.
    ASSERT_TRUE(sms);
    EXPECT_EQ(!sms->localeWarning.empty(), test.warned) << testing::PrintToString(test.locale);
    EXPECT_EQ(sms->text, u"Gr??e");
  }
}

TEST(GammuEnvironment, TakesTheVariablesOfAProcessEnvironment) {
  // The split is at the first equals sign, so the value keeps the second one. The arrays are
  // writable because a process environment is a list of char*.
  char first[] = "SMS_1_TEXT=a=b";
  // An entry without an equals sign is left out, while the one below, with nothing after it, is
  // kept as an empty value. ReadGammuSms depends on that difference between unset and empty.
  char second[] = "NOEQUALS";
  char third[] = "EMPTY=";
  // The list has no length, so the null pointer marks its end.
  char* variables[] = {first, second, third, nullptr};
  GammuEnvironment environment = GammuEnvironmentOf(variables);
  EXPECT_EQ(environment, (GammuEnvironment{{"SMS_1_TEXT", "a=b"}, {"EMPTY", ""}}));
  EXPECT_TRUE(GammuEnvironmentOf(nullptr).empty());
}

}  // namespace
}  // namespace corv::device
