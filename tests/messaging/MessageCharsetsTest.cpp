// Real messages in the charsets and structures mail comes in, read as the stores keep
// them: RFC 2047 words in header fields, bodies in their transfer encodings and
// charsets, RFC 2231 parameters, and the text/plain part of a multipart message; then
// input built to break a reader, which must come through whole and in linear time.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "device/system/messaging/EmlMessage.h"
#include "text/Utf.h"

namespace corv::test {
namespace {

using device::ParseEml;

// A message of header lines and a body, with the CRLF line ends of mail.
std::string Message(std::initializer_list<const char*> headers, const std::string& body) {
  std::string eml;
  for (const char* header : headers) eml += std::string(header) + "\r\n";
  return eml + "\r\n" + body;
}

struct Case {
  const char* name;
  std::string eml;
  std::u16string subject;
  std::u16string senderName;
  std::u16string body;
};

template <std::size_t N>
void ExpectRead(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mail = ParseEml(c.eml, false);
    ASSERT_TRUE(mail) << mail.ErrorMessage();
    EXPECT_EQ(mail->subject, c.subject);
    EXPECT_EQ(mail->senderName, c.senderName);
    EXPECT_EQ(mail->body, c.body);
  }
}

TEST(MessageCharsets, RealMessagesReadInTheirCharsetsAndStructures) {
  const Case cases[] = {
      {"koi8-r words and an 8-bit body",
       Message({"From: =?koi8-r?B?6dfBziDwxdTSz9c=?= <ivan@example.ru>",
                "Subject: =?koi8-r?B?8NLJ18XULCDNydI=?=", "MIME-Version: 1.0",
                "Content-Type: text/plain; charset=koi8-r", "Content-Transfer-Encoding: 8bit"},
               "\xE4\xCF\xC2\xD2\xCF\xC5\x20\xD5\xD4\xD2\xCF\r\n"),
       u"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440",
       u"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432",
       u"\u0414\u043e\u0431\u0440\u043e\u0435 \u0443\u0442\u0440\u043e\r\n"},
      {"Shift_JIS words, an ISO-2022-JP name and a base64 body",
       Message({"From: =?ISO-2022-JP?B?GyRCOzNFREJATzobKEI=?= <taro@example.jp>",
                "Subject: =?Shift_JIS?B?k/qWe4zqgsyMj5a8?=", "MIME-Version: 1.0",
                "Content-Type: text/plain; charset=Shift_JIS", "Content-Transfer-Encoding: base64"},
               "grGC8YLJgr+CzYFBkKKKRQ0K\r\n"),
       u"\u65e5\u672c\u8a9e\u306e\u4ef6\u540d", u"\u5c71\u7530\u592a\u90ce",
       u"\u3053\u3093\u306b\u3061\u306f\u3001\u4e16\u754c\r\n"},
      {"ISO-8859-1 Q words and a quoted-printable body with a soft break",
       Message({"From: =?ISO-8859-1?Q?Ren=E9e?= <renee@example.fr>",
                "Subject: =?ISO-8859-1?Q?Caf=E9_cr=E8me?=",
                "Content-Type: text/plain; charset=ISO-8859-1",
                "Content-Transfer-Encoding: quoted-printable"},
               "Caf=E9 cr=E8me br=FBl=E9e=\r\n et plus\r\n"),
       u"Caf\u00e9 cr\u00e8me", u"Ren\u00e9e",
       u"Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e et plus\r\n"},
      {"ISO-8859-15, where 0xA4 is the euro, and a word in quotes",
       Message(
           {"From: \"=?iso-8859-15?q?=A4uro_Ltd?=\" <a@example.com>",
            "Subject: =?iso-8859-15?q?=A4_5?=", "Content-Type: text/plain; charset=iso-8859-15"},
           "\xA4\x20\xBD\x20\xBE\r\n"),
       u"\u20ac 5", u"\u20acuro Ltd", u"\u20ac \u0153 \u0178\r\n"},
      {"Windows-1252 quotes, dash and euro",
       Message({"From: b@example.com", "Subject: =?windows-1252?Q?=93Hi=94?=",
                "Content-Type: text/plain; charset=windows-1252"},
               "\x93\x71\x75\x6F\x74\x65\x64\x94\x20\x96\x20\x80\r\n"),
       u"\u201cHi\u201d", u"b@example.com", u"\u201cquoted\u201d \u2013 \u20ac\r\n"},
      {"UTF-8 raw in a header and base64 in the body",
       Message({"From: \x47\x72\xC3\xBC\xC3\x9F\x65 <g@example.de>",
                "Subject: \x47\x72\xC3\xBC\xC3\x9F\x65",
                "Content-Type: text/plain; charset=\"utf-8\"", "Content-Transfer-Encoding: BASE64"},
               "R3LDvMOfZSBhdXMgTcO8bmNoZW4g8J+YgA0K\r\n"),
       u"Gr\u00fc\u00dfe", u"Gr\u00fc\u00dfe", u"Gr\u00fc\u00dfe aus M\u00fcnchen \U0001F600\r\n"},
      {"GB2312 words and a GBK body with characters GB2312 lacks",
       Message({"From: c@example.cn",
                "Subject: =?gb2312?B?1tDOxNPKvP4=?=", "Content-Type: text/plain; charset=GBK"},
               "\x81\x40\x81\x80\x20\xD6\xD0\xCE\xC4\r\n"),
       u"\u4e2d\u6587\u90ae\u4ef6", u"c@example.cn", u"\u4e02\u4e90 \u4e2d\u6587\r\n"},
      {"a charset iconv does not know: UTF-8 when it is, else Windows-1252",
       Message({"From: d@example.com", "Subject: =?x-unknown?q?Caf=C3=A9?=",
                "Content-Type: text/plain; charset=x-unknown"},
               "Caf\xE9\r\n"),
       u"Caf\u00e9", u"d@example.com", u"Caf\u00e9\r\n"},
      {"adjacent words joined, a character split across two, lower-case b",
       Message({"From: e@example.com",
                "Subject: =?utf-8?q?=E2=82?= =?utf-8?q?=AC?= 100 =?utf-8?b?w6k=?=\r\n"
                " =?utf-8?Q?t=C3=A9_?="},
               "x\r\n"),
       u"\u20ac 100 \u00e9t\u00e9 ", u"e@example.com", u"x\r\n"},
      {"RFC 2231 charset parameter in two continued pieces",
       Message({"From: f@example.com", "Subject: 2231",
                "Content-Type: text/plain; charset*0=\"koi8\"; charset*1=\"-r\""},
               "\xE4\xCF\xC2\xD2\xCF\xC5\r\n"),
       u"2231", u"f@example.com", u"\u0414\u043e\u0431\u0440\u043e\u0435\r\n"},
      {"multipart/alternative: the text/plain part, though the HTML comes first",
       Message({"From: g@example.com", "Subject: alt", "MIME-Version: 1.0",
                "Content-Type: multipart/alternative; boundary=\"b1\""},
               "preamble\r\n--b1\r\n"
               "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Hello <b>HTML</b></p>\r\n"
               "--b1\r\n"
               "Content-Type: text/plain; charset=iso-8859-1\r\n"
               "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
               "Hello pl=E4in\r\n"
               "--b1--\r\nepilogue\r\n"),
       u"alt", u"g@example.com", u"Hello pl\u00e4in"},
      {"multipart/mixed: a text attachment passed over for the text in a nested alternative",
       Message({"From: h@example.com", "Subject: mixed", "MIME-Version: 1.0",
                "Content-Type: multipart/mixed; boundary=outer"},
               "--outer\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n"
               "Content-Disposition: attachment; filename*=UTF-8''notes%E2%82%AC.txt\r\n\r\n"
               "attached notes\r\n"
               "--outer\r\n"
               "Content-Type: multipart/alternative; boundary=inner\r\n\r\n"
               "--inner\r\nContent-Type: text/plain; charset=utf-8\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n"
               "VGhlIHRleHQg4oKs\r\n"
               "--inner\r\nContent-Type: text/html\r\n\r\n<p>The text</p>\r\n--inner--\r\n"
               "--outer\r\n"
               "Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n"
               "JVBERi0xLjQK\r\n"
               "--outer--\r\n"),
       u"mixed", u"h@example.com", u"The text \u20ac"},
      {"no text part: HTML and a picture only",
       Message({"From: i@example.com", "Subject: pictures", "MIME-Version: 1.0",
                "Content-Type: multipart/mixed; boundary=p"},
               "--p\r\nContent-Type: text/html\r\n\r\n<img src=cid:1>\r\n"
               "--p\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\n"
               "iVBORw0KGgo=\r\n--p--\r\n"),
       u"pictures", u"i@example.com", u""},
      {"a single part that is no text",
       Message({"From: j@example.com", "Subject: binary", "Content-Type: application/octet-stream",
                "Content-Transfer-Encoding: base64"},
               "AAECAwQF\r\n"),
       u"binary", u"j@example.com", u""},
  };
  ExpectRead(cases);
}

TEST(MessageCharsets, MalformedMessagesComeThroughAsFarAsTheyGo) {
  const Case cases[] = {
      {"an encoded word without its end",
       Message({"From: a@example.com", "Subject: =?utf-8?q?caf=C3=A9 and the rest"}, "x\r\n"),
       u"=?utf-8?q?caf=C3=A9 and the rest", u"a@example.com", u"x\r\n"},
      {"an encoded word cut after its charset",
       Message({"From: a@example.com", "Subject: Re: =?koi8-r?"}, "x\r\n"), u"Re: =?koi8-r?",
       u"a@example.com", u"x\r\n"},
      {"a multipart whose closing boundary never comes",
       Message({"From: a@example.com", "Subject: cut", "Content-Type: multipart/mixed; boundary=z"},
               "--z\r\nContent-Type: text/plain\r\n\r\nthe text so far\r\n"),
       u"cut", u"a@example.com", u"the text so far\r\n"},
      {"a multipart without a boundary",
       Message({"From: a@example.com", "Subject: nob", "Content-Type: multipart/mixed"},
               "--z\r\nContent-Type: text/plain\r\n\r\nlost\r\n--z--\r\n"),
       u"nob", u"a@example.com", u""},
      {"base64 cut in the middle of a group",
       Message({"From: a@example.com", "Subject: b64", "Content-Transfer-Encoding: base64"},
               "SGVsbG8sIHdvcmxkIQ"),
       u"b64", u"a@example.com", u"Hello, world"},
      {"invalid UTF-8 declared as UTF-8 is read as Windows-1252",
       Message({"From: a@example.com", "Subject: bad", "Content-Type: text/plain; charset=utf-8"},
               "na\xEFve\r\n"),
       u"bad", u"a@example.com", u"na\u00efve\r\n"},
  };
  ExpectRead(cases);
}

// Fields that make a reader which rescans from each "=?" take time in the square of
// their length: read whole, each comes back as it was written, or decoded. A quadratic
// reader would not finish these within the test's time limit.
TEST(MessageCharsets, HalfAMegabyteOfEncodedWordStartsIsReadWhole) {
  constexpr std::size_t kLength = 512 * 1024;
  struct Field {
    std::string raw;
    std::u16string text;
  };
  std::vector<Field> fields;
  std::string starts;
  while (starts.size() < kLength) starts += "=?";
  fields.push_back({starts, ToUtf16(starts)});
  std::string unterminated;
  while (unterminated.size() < kLength) unterminated += "=?utf-8?q?a";
  fields.push_back({unterminated, ToUtf16(unterminated)});
  std::string words;
  std::u16string decoded;
  while (words.size() < kLength) {
    words += "=?utf-8?q?=C3=A9?= ";
    decoded += u'\u00e9';
  }
  fields.push_back({words, decoded});
  for (const Field& field : fields) {
    auto mail =
        ParseEml("From: a@example.com\r\nSubject: " + field.raw + "\r\n\r\nbody\r\n", false);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->subject.size(), field.text.size()) << field.raw.substr(0, 40);
    EXPECT_TRUE(mail->subject == field.text) << field.raw.substr(0, 40);
    EXPECT_EQ(mail->body, u"body\r\n");
  }
}

// The library is started by whichever thread reads the first message of the process.
TEST(MessageCharsets, ThreadsReadTheirFirstMessagesAtOnce) {
  const std::string eml = Message(
      {"From: =?koi8-r?B?6dfBziDwxdTSz9c=?= <ivan@example.ru>",
       "Subject: =?koi8-r?B?8NLJ18XULCDNydI=?=", "Content-Type: text/plain; charset=koi8-r"},
      "\xE4\xCF\xC2\xD2\xCF\xC5\r\n");
  constexpr int kThreads = 8;
  std::vector<std::u16string> subjects(kThreads);
  std::vector<std::u16string> bodies(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        for (int round = 0; round < 20; ++round) {
          auto mail = ParseEml(eml, false);
          if (!mail) return;
          subjects[i] = mail->subject;
          bodies[i] = mail->body;
        }
      });
    }
  }
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(subjects[i], u"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440") << i;
    EXPECT_EQ(bodies[i], u"\u0414\u043e\u0431\u0440\u043e\u0435\r\n") << i;
  }
}

}  // namespace
}  // namespace corv::test
