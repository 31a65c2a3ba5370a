// Reading .eml files as the mail transport does: header text with encoded words and
// raw 8-bit bytes, unfolded fields, senders, dates and transfer-encoded bodies; and
// writing what the device sends so that it reads back the same. The charsets and
// structures of real messages are in MessageCharsetsTest.
#include "device/system/messaging/EmlMessage.h"

#include <gtest/gtest.h>

#include <set>

#include "text/Utf.h"

namespace corv::test {
namespace {

using device::ParseEml;

// Each raw text becomes the Subject of a message with no other field, so the cases show how
// ParseEml turns header bytes into UTF-16. The words holding ww== and qQ==, for example, decode to
// the bytes C3 and A9, which make U+00E9 only if they are joined before the charset is applied.
TEST(EmlMessage, DecodesEncodedWordsAndEightBitHeaderText) {
  struct Case {
    const char* raw;
    const char16_t* text;
  } cases[] = {
      {"plain words", u"plain words"},
      {"=?UTF-8?B?Q2Fmw6kgb3V2ZXJ0?=", u"Caf\u00e9 ouvert"},
      {"=?iso-8859-1?q?Caf=E9_ouvert?=", u"Caf\u00e9 ouvert"},
      // White space between two encoded words is dropped, around plain text kept.
      {"=?utf-8?q?Gr=C3=BC?= =?utf-8?q?=C3=9Fe?= aus Wien", u"Gr\u00fc\u00dfe aus Wien"},
      {"Re: =?utf-8?b?8J+YgA==?=", u"Re: \U0001F600"},
      // Base64 words of one charset, the first padded, as the library's own writer
      // folds a long text; a character split between two words comes whole.
      {"=?iso-8859-1?B?YWI=?= =?iso-8859-1?B?ZGVm?=", u"abdef"},
      {"=?utf-8?B?w6k=?=\r\n =?utf-8?B?IMOp?=", u"\u00e9 \u00e9"},
      {"=?utf-8?B?ww==?= =?utf-8?B?qQ==?=", u"\u00e9"},
      // Words as some mailers write them: glued to text, or holding a space.
      {"Re:=?utf-8?q?caf=C3=A9?=", u"Re:caf\u00e9"},
      {"=?utf-8?q?two words?=", u"two words"},
      // Raw bytes: UTF-8 when they are UTF-8, else Windows-1252.
      {"Caf\xC3\xA9", u"Caf\u00e9"},
      {"Caf\xE9 \x80", u"Caf\u00e9 \u20ac"},
      // Words that cannot be decoded stay as written.
      {"=?utf-8?z?abc?=", u"=?utf-8?z?abc?="},
      {"=?utf-8?B?unterminated", u"=?utf-8?B?unterminated"},
      {"=?utf-8?q?no end and more", u"=?utf-8?q?no end and more"},
      {"a =?utf-8?q? b", u"a =?utf-8?q? b"},
  };
  for (const Case& c : cases) {
    // The blank line ends the header, and true asks for the header alone. The case with a CRLF and
    // a space inside it arrives as a folded field.
    auto mail = ParseEml(std::string("Subject: ") + c.raw + "\r\n\r\n", true);
    ASSERT_TRUE(mail) << c.raw;
    EXPECT_EQ(mail->subject, c.text) << c.raw;
  }
}

// Sg== is a padded J and the next word starts with the byte FC, so decoding that stopped at the
// first padding would leave the name as just J.
TEST(EmlMessage, SenderNamesInPaddedBase64WordsAreReadWhole) {
  auto mail = ParseEml(
      "From: =?iso-8859-1?B?Sg==?= =?iso-8859-1?B?/HJnZW4=?= <j@example.de>\r\n\r\n", true);
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->senderName, u"J\u00fcrgen");
  EXPECT_EQ(mail->senderAddress, u"j@example.de");
}

TEST(EmlMessage, ReadsTheFieldsTheStoresKeep) {
  // The comma in the quoted name must not split the sender in two. Unfolding the Subject drops the
  // line end but keeps the space before "figures". In the body, the = at the end of a line is a
  // soft break, so "e," and " Ann" join into one line. The euro sign is in a UTF-8 word although
  // the body is iso-8859-1, as header words carry their own charset.
  std::string eml =
      "Received: from somewhere\r\n"
      "From: \"Doe, Ann\" <ann@example.com>\r\n"
      "To: work@example.com\r\n"
      "Subject: Quarterly\r\n"
      " figures =?utf-8?q?=E2=82=AC?=\r\n"
      "Date: Tue, 22 Dec 2026 23:30:05 +0100\r\n"
      "Content-Type: text/plain; charset=\"iso-8859-1\"\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n"
      "\r\n"
      "Gr=FC=DFe,=\r\n"
      " Ann\r\n";
  auto mail = ParseEml(eml, false);
  ASSERT_TRUE(mail) << mail.ErrorMessage();
  EXPECT_EQ(mail->subject, u"Quarterly figures \u20ac");
  EXPECT_EQ(mail->senderName, u"Doe, Ann");
  EXPECT_EQ(mail->senderAddress, u"ann@example.com");
  EXPECT_EQ(mail->to, u"work@example.com");
  EXPECT_EQ(mail->body, u"Gr\u00fc\u00dfe, Ann\r\n");
  ASSERT_TRUE(mail->dateUtcTicks);
  // The zone is taken off: 23:30:05 at +0100 is 22:30:05 in UTC.
  EXPECT_EQ(*mail->dateUtcTicks, *device::ParseMailDate("22 Dec 2026 22:30:05 GMT"));

  // Reading the same text as header only must give the same fields and leave the body empty.
  auto headers = ParseEml(eml, true);
  ASSERT_TRUE(headers);
  EXPECT_EQ(headers->subject, mail->subject);
  EXPECT_TRUE(headers->body.empty());
}

// Only input without a single header field is refused. Anything that starts with a field is read,
// with bare LF line ends and with what is absent left empty.
TEST(EmlMessage, MalformedFilesAreReadAsFarAsTheyGoOrRefused) {
  struct Case {
    const char* name;
    // A std::string with a given length, because the binary body holds a NUL: built from a plain
    // literal, the message would end after its 14 header bytes instead of running to 18.
    std::string eml;
    bool refused;
    std::u16string subject;
    std::u16string sender;
  } cases[] = {
      {"no header at all", "just some text\nwithout fields\n", true, u"", u""},
      {"blank first line", "\r\nSubject: late\r\n", true, u"", u""},
      {"empty file", "", true, u"", u""},
      {"no subject", "From: x@example.com\n\nbody", false, u"", u"x@example.com"},
      {"bare address and comment", "From: x@example.com (Xavier)\n", false, u"", u"x@example.com"},
      {"no blank line before the body", "Subject: s\nthis is the body\n", false, u"s", u""},
      {"binary body", std::string("Subject: bin\n\n\x00\x01\xff\xfe", 18), false, u"bin", u""},
      {"8-bit subject", "Subject: \xe9t\xe9\n\n", false, u"\u00e9t\u00e9", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mail = ParseEml(c.eml, false);
    EXPECT_EQ(!mail.Ok(), c.refused);
    // A refused file has no mail to look at, so the loop must move on before the fields are read.
    if (!mail) {
      EXPECT_FALSE(mail.ErrorMessage().empty());
      continue;
    }
    EXPECT_EQ(mail->subject, c.subject);
    EXPECT_EQ(mail->senderAddress, c.sender);
  }
}

TEST(EmlMessage, DatesInTheirFormsAndNonsense) {
  auto reference = device::ParseMailDate("Tue, 22 Dec 2026 23:30:00 +0000");
  ASSERT_TRUE(reference);
  struct Case {
    const char* text;
    // Seconds after the reference time, or nothing when the text must be refused. 01:00:30 at
    // +0130 on the 23rd is 23:30:30 UTC on the 22nd, hence 30.
    std::optional<std::int64_t> offsetSeconds;
  } cases[] = {
      {"22 Dec 2026 23:30 +0000", 0},
      {"Tue, 22 Dec 2026 18:30:00 -0500", 0},
      {"Tue, 22 Dec 2026 15:30:00 PST", 0},
      {"Wed, 23 Dec 2026 01:00:30 +0130", 30},
      {"22 Dec 26 23:30:00 GMT", 0},
      {"yesterday", std::nullopt},
      {"32 Dec 2026 10:00:00 +0000", std::nullopt},
      {"22 Foo 2026 10:00:00 +0000", std::nullopt},
      {"22 Dec 2026 10:00:00 +01", std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = device::ParseMailDate(c.text);
    // Fatal, since both optionals are dereferenced below once the parsed one is known to hold a
    // value.
    ASSERT_EQ(parsed.has_value(), c.offsetSeconds.has_value()) << c.text;
    if (parsed) {
      // Ticks are 100 nanoseconds long, so 30 seconds are 300000000 of them.
      EXPECT_EQ(*parsed - *reference, *c.offsetSeconds * 10000000) << c.text;
    }
  }
}

TEST(EmlMessage, WhatTheDeviceSendsReadsBackTheSame) {
  device::MailContent sent;
  sent.senderAddress = u"work@example.com";
  sent.senderName = u"J\u00fcrgen";
  sent.to = u"ann@example.com";
  // The 40 accented letters take 80 bytes in UTF-8, more than one encoded word may hold, so the
  // writer has to split and fold the field and the reader has to join it again.
  sent.subject = std::u16string(u"A long subject that needs more than one encoded word: ") +
                 std::u16string(40, u'\u00e9');
  sent.body = u"Line one\nLine two \u20ac\n";
  auto ticks = device::ParseMailDate("Tue, 22 Dec 2026 23:30:05 +0000");
  std::string eml = device::ComposeEml(sent, *ticks);
  // Goes from CRLF to CRLF and stops at the first empty line, which ends the header, so body lines
  // are not measured.
  for (std::size_t start = 0, end; (end = eml.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    if (end == start) break;
    EXPECT_LE(end - start, 78u) << "header lines stay short";
  }
  auto read = ParseEml(eml, false);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->subject, sent.subject);
  EXPECT_EQ(read->senderName, sent.senderName);
  EXPECT_EQ(read->senderAddress, sent.senderAddress);
  EXPECT_EQ(read->to, sent.to);
  // The body went in with bare LF and comes back with CRLF, the line end of mail.
  EXPECT_EQ(read->body, u"Line one\r\nLine two \u20ac\r\n");
  EXPECT_EQ(read->dateUtcTicks, ticks);
  EXPECT_FALSE(read->messageId.empty());
  EXPECT_NE(read->messageId.find("@example.com"), std::string::npos) << read->messageId;
}

// Recipients as the user typed them, in the texts and scripts they come in; each
// message gets a Message-ID of its own.
TEST(EmlMessage, RecipientsAndTextsOfEveryScriptReadBack) {
  // Both texts must come back exactly as given, even recipients that are no addresses or that hold
  // the ; and : which have a meaning of their own in address lists.
  struct Case {
    std::u16string to;
    std::u16string subject;
  } cases[] = {
      {u"ann@example.com, Bo <bo@example.com>", u"plain"},
      {u"\"Doe, Ann\" <ann@example.com>", u"quoted"},
      {u"J\u00fcrgen M\u00fcller <jm@example.de>", u"\u65e5\u672c\u8a9e\u306e\u4ef6\u540d"},
      {u"the whole team", u"x"},
      {u"Sales; Support: all", u"y"},
      {u"work", std::u16string(60, u'\u4e2d') + u" \U0001F600 \u0416"},
  };
  // A repeated Message-ID would collapse into one entry, so the size checked at the end shows that
  // they all differ.
  std::set<std::string> ids;
  for (const Case& c : cases) {
    device::MailContent sent;
    sent.senderAddress = u"work";
    sent.to = c.to;
    sent.subject = c.subject;
    // The sender and the time 0 are the same for each message, so an ID made from those two alone
    // would repeat.
    std::string eml = device::ComposeEml(sent, 0);
    // Unlike the check of header lengths above, this one runs on past the blank line and covers
    // the body too.
    for (std::size_t start = 0, end; (end = eml.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      EXPECT_LE(end - start, 998u) << "within the line limit of mail";
    }
    auto read = ParseEml(eml, false);
    ASSERT_TRUE(read) << eml;
    EXPECT_EQ(read->to, c.to) << eml;
    EXPECT_EQ(read->subject, c.subject) << eml;
    EXPECT_EQ(read->senderAddress, u"work");
    ids.insert(read->messageId);
  }
  EXPECT_EQ(ids.size(), std::size(cases));
}

}  // namespace
}  // namespace corv::test
