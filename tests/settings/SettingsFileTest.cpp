/*
 * Tests SettingsFile, which writes account entries as XML and hands them back one by one to a
 * callback. Tests of the writer compare raw bytes or read the accounts back; tests of the reader
 * put raw bytes in place first, so they can use files the writer would not produce. Both go
 * through the host path of the file that the device sees beside its program. The last test adds a
 * second process that holds the settings mutex, to show the order of locking and loading.
 */
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/SystemNames.h"
#include "support/DeviceFixture.h"
#include "support/KernelHarness.h"
#include "text/Utf.h"

namespace corv {
namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kProgram = u"\\Program Files\\Corvane\\Corvane.exe";

// The tag makes the ids of one list differ. An entry that has std::nullopt in place of an id is
// left out of the file.
std::vector<std::uint8_t> StoreId(std::uint8_t tag) { return {tag, 1, 2, 3}; }

// The text as UTF-16 bytes after their byte order mark.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
  // Neither mark contains a NUL byte, so building the string from a plain literal keeps both of
  // its bytes.
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    char high = static_cast<char>(unit >> 8);
    char low = static_cast<char>(unit & 0xFF);
    // The braces build a string of exactly these two bytes, even when one is NUL. For U+00E9 high
    // is 00 and low is E9, which gives 00 E9 in big endian and E9 00 in little endian.
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

class SettingsFileTest : public test::DeviceFixture {
 protected:
  // WriteRaw opens a stream, and a stream does not create missing directories. The file itself is
  // not made here, so each test starts without one.
  void SetUp() override { fs::create_directories(HostFile().parent_path()); }

  fs::path HostFile() { return *temp.Root().ToHostPath(u"\\Program Files\\Corvane\\Corvane.xml"); }

  // Binary mode keeps line breaks and encoded bytes as given. The temporary stream is closed at
  // the end of the statement, so the bytes are on disk before the next read.
  void WriteRaw(const std::string& bytes) { std::ofstream(HostFile(), std::ios::binary) << bytes; }

  // Opens the file anew on each call and therefore sees the latest write. A file that cannot be
  // opened gives an empty string.
  std::string ReadRaw() {
    std::ifstream in(HostFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Collects what the callback receives and checks the result on the way. The check is an EXPECT
  // because ASSERT cannot be used in a function that returns a value, so callers must test the
  // size before they index. The wait is INFINITE: a lock that is never released would hang the
  // test, not fail it.
  std::vector<AccountSettings> Read(AccountSelection selection,
                                    ReadResult expected = ReadResult::Success) {
    std::vector<AccountSettings> accounts;
    EXPECT_EQ(
        file.ReadAccounts(selection, INFINITE,
                          [&](const AccountSettings& account) { accounts.push_back(account); }),
        expected);
    return accounts;
  }

  SettingsFile file{device->GetPlatform(), kProgram};
};

TEST_F(SettingsFileTest, LivesBesideTheModule) {
  EXPECT_EQ(file.Path(), u"\\Program Files\\Corvane\\Corvane.xml");
  // A module name without a directory puts the file in the device's root. The file name stays
  // Corvane.xml whatever the module is called.
  EXPECT_EQ(SettingsFile(device->GetPlatform(), u"CorvSMS.dll").Path(), u"\\Corvane.xml");
}

TEST_F(SettingsFileTest, WritesTheExactBytes) {
  // Five entries give three accounts: DoNotMonitor drops the second and the missing store id drops
  // the third. The others keep their order.
  std::vector<AccountEntry> entries = {
      {u"Work", u"@", std::nullopt, StoreId(1), AccountMode::AutoSendAndReceive},
      {u"Unmonitored", u"x", u"y", StoreId(2), AccountMode::DoNotMonitor},
      {u"Gone", u"x", u"y", std::nullopt, AccountMode::AutoReceive},
      {u"Caf\u00e9 & <Co>", u"", u"a>b", StoreId(3), AccountMode::AutoReceive},
      {u"Out", std::nullopt, std::nullopt, StoreId(4), AccountMode::AutoSend},
  };
  file.WriteAccounts(entries);
  // The comparison fixes the attribute order, the lack of white space and the escapes. An absent
  // text writes no element, as with the body of Work, while an empty one writes an empty element,
  // as with the sender of the second account. The e with its accent becomes the two UTF-8 bytes C3
  // A9.
  EXPECT_EQ(
      ReadRaw(),
      "<corvane-settings>"
      "<account autoreceive=\"1\" autosend=\"1\"><name>Work</name><sender>@</sender></account>"
      "<account autoreceive=\"1\" autosend=\"0\"><name>Caf\xC3\xA9 &amp; &lt;Co&gt;</name>"
      "<sender></sender><body>a&gt;b</body></account>"
      "<account autoreceive=\"0\" autosend=\"1\"><name>Out</name></account>"
      "</corvane-settings>");
  // The writer fills a file with this suffix first; after a successful write it must be gone.
  EXPECT_FALSE(fs::exists(HostFile().string() + ".new"));
}

TEST_F(SettingsFileTest, EveryReaderReadsBackWhatWasWritten) {
  file.WriteAccounts({{u"Caf\u00e9 & Co", u"alerts@mail", u"new mail", StoreId(1),
                       AccountMode::AutoSendAndReceive},
                      {u"Home", u"", std::nullopt, StoreId(2), AccountMode::AutoReceive}});
  auto all = Read(AccountSelection::All);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, u"Caf\u00e9 & Co");
  EXPECT_EQ(all[0].sender, u"alerts@mail");
  EXPECT_EQ(all[0].body, u"new mail");
  EXPECT_TRUE(all[0].autoreceive && all[0].autosend);
  // An empty text and a missing one stay apart.
  EXPECT_EQ(all[1].sender, std::u16string());
  // Home was written with an empty sender and no body, so this account shows both sides of the
  // difference.
  EXPECT_EQ(all[1].body, std::nullopt);

  // An account that does both is selected by either flag. Home only receives, so it is missing
  // here and comes second in the list below.
  auto sending = Read(AccountSelection::AutoSend);
  ASSERT_EQ(sending.size(), 1u);
  EXPECT_EQ(sending[0].name, u"Caf\u00e9 & Co");
  auto receiving = Read(AccountSelection::AutoReceive);
  ASSERT_EQ(receiving.size(), 2u);
  EXPECT_EQ(receiving[1].name, u"Home");
}

TEST_F(SettingsFileTest, TextsXmlCannotCarryAreWrittenWithoutThoseCharacters) {
  // clang-format off
  struct Case {
    // Used for name, sender and body alike, so each of the three is filtered in the same way.
    // Texts with a NUL inside are built with an explicit length, since a plain literal would end
    // at the NUL.
    std::u16string edited;
    // What is left after the filter. Tab, line feed and carriage return stay, and so does a proper
    // surrogate pair; a lone half is dropped without a replacement character.
    std::u16string readBack;
  } cases[] = {
      {std::u16string(u"a\0b", 3), u"ab"},
      {u"\x01\x08\x0B\x0C\x1F\uFFFE\uFFFFkept", u"kept"},
      {u"line\rbreak\r\nand\ttab\n", u"line\rbreak\r\nand\ttab\n"},
      {u"\U0001F600 \uFFFD", u"\U0001F600 \uFFFD"},
      // Unpaired surrogates, which UTF-8 cannot carry either.
      {std::u16string(u"a") + char16_t(0xDECF) + u"b" + char16_t(0xD83D), u"ab"},
      {std::u16string(1, char16_t(0xDC00)) + u"\U0001F600" + char16_t(0xD800), u"\U0001F600"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.readBack));
    file.WriteAccounts({{c.edited, c.edited, c.edited, StoreId(1), AccountMode::AutoReceive}});
    // The search covers the whole file, so a NUL outside the three texts would fail the test too.
    EXPECT_EQ(ReadRaw().find('\0'), std::string::npos);
    // An XML parser turns a raw carriage return into a line feed, so only a character reference
    // brings line\rbreak back unchanged.
    EXPECT_EQ(ReadRaw().find('\r'), std::string::npos) << "a carriage return is a reference";
    auto all = Read(AccountSelection::All);
    EXPECT_EQ(all.size(), 1u);
    // The size check above does not stop the test. This guard lets the remaining cases run without
    // indexing an empty vector.
    if (!all.empty()) {
      EXPECT_EQ(all[0].name, c.readBack);
      EXPECT_EQ(all[0].sender, c.readBack);
      EXPECT_EQ(all[0].body, c.readBack);
    }
  }
}

TEST_F(SettingsFileTest, AttributeIsOnWhenPresentAndNotExactlyZero) {
  struct Case {
    const char* attribute;
    // The expected state. Only the single character 0 turns the attribute off: 00 and a 0 after a
    // space both count as on, and a missing attribute counts as off.
    bool on;
  } cases[] = {{"autoreceive=\"1\"", true},
               {"autoreceive=\"\"", true},
               {"autoreceive=\"00\"", true},
               {"autoreceive=\"off\"", true},
               {"autoreceive=\" 0\"", true},
               {"autoreceive=\"0\"", false},
               {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    WriteRaw(std::string("<corvane-settings><account ") + c.attribute +
             "><name>A</name></account></corvane-settings>");
    auto all = Read(AccountSelection::All);
    // Reading all accounts gives this one even when both of its flags are off, so a wrong flag
    // shows up apart from a wrong selection.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].autoreceive, c.on);
    // The attribute autosend is never written here, so this also shows that one flag does not leak
    // into the other.
    EXPECT_FALSE(all[0].autosend);
    EXPECT_EQ(Read(AccountSelection::AutoReceive).size(), c.on ? 1u : 0u);
    EXPECT_TRUE(Read(AccountSelection::AutoSend).empty());
  }
}

TEST_F(SettingsFileTest, LoadsThatFailAndThoseThatSucceedEmpty) {
  Read(AccountSelection::All, ReadResult::Failed);  // no file yet
  // An empty file is a failure, just as a missing one is. A root element without accounts, further
  // down, is a success that hands on nothing.
  for (const char* broken : {"", "<corvane-settings>", "not xml at all", "<a></b>"}) {
    WriteRaw(broken);
    Read(AccountSelection::AutoReceive, ReadResult::Failed);
  }
  WriteRaw("<corvane-settings></corvane-settings>");
  EXPECT_TRUE(Read(AccountSelection::All).empty());
  // Accounts elsewhere than directly under the root are not selected.
  WriteRaw("<other><account autoreceive=\"1\"><name>A</name></account></other>");
  EXPECT_TRUE(Read(AccountSelection::AutoReceive).empty());
}

// An account file around one account named "A", with what a case puts in.
std::string Around(std::string_view before, std::string_view account, std::string_view after) {
  // Puts the account directly under the root, where the reader looks for it. The outer parts hold
  // what stands before and after the root element.
  return std::string(before) + "<corvane-settings>" + std::string(account) + "</corvane-settings>" +
         std::string(after);
}
// Well formed and selected by AutoReceive, so in the cases that use it the refusal comes from what
// surrounds it.
constexpr std::string_view kAccount = "<account autoreceive=\"1\"><name>A</name></account>";

TEST_F(SettingsFileTest, WhatAStrictParserRefusesGivesNoAccounts) {
  // clang-format off
  struct Case {
    // Names the case in a failure message through SCOPED_TRACE.
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a second root element", Around("", kAccount, "<corvane-settings/>")},
      {"text after the root", Around("", kAccount, "x")},
      {"a NUL after the root", Around("", kAccount, std::string(1, '\0'))},
      {"text before the root", Around("x", kAccount, "")},
      {"a bare ampersand", Around("", "<account autoreceive=\"1\"><name>A & B</name></account>", "")},
      {"an undefined entity", Around("", "<account autoreceive=\"1\"><name>A&nbsp;</name></account>", "")},
      {"an entity of the document type, which the reader cannot expand",
       Around("<!DOCTYPE corvane-settings [<!ENTITY e \"x\">]>",
              "<account autoreceive=\"1\"><name>&e;</name></account>", "")},
      {"a reference without its semicolon",
       Around("", "<account autoreceive=\"1\"><name>A &amp B</name></account>", "")},
      {"an ampersand in an attribute", Around("", "<account autoreceive=\"&\"><name>A</name></account>", "")},
      {"a duplicate attribute",
       Around("", "<account autoreceive=\"1\" autoreceive=\"0\"><name>A</name></account>", "")},
      {"a < in an attribute value", Around("", "<account autoreceive=\"<1\"><name>A</name></account>", "")},
      {"a reference to NUL", Around("", "<account autoreceive=\"1\"><name>A&#0;</name></account>", "")},
      {"a reference to a surrogate", Around("", "<account autoreceive=\"1\"><name>&#xD800;</name></account>", "")},
      {"a control character", Around("", "<account autoreceive=\"1\"><name>A\x01</name></account>", "")},
      {"U+FFFF", Around("", "<account autoreceive=\"1\"><name>A\xEF\xBF\xBF</name></account>", "")},
      {"a byte that is not UTF-8", Around("", "<account autoreceive=\"1\"><name>Caf\xE9</name></account>", "")},
      {"]]> in text", Around("", "<account autoreceive=\"1\"><name>A]]></name></account>", "")},
      {"-- in a comment", Around("<!-- a -- b -->", kAccount, "")},
      {"a declaration after white space", Around(" <?xml version=\"1.0\"?>", kAccount, "")},
      {"a declaration after the root", Around("", kAccount, "<?xml version=\"1.0\"?>")},
      {"a declaration without its version", Around("<?xml encoding=\"UTF-8\"?>", kAccount, "")},
      {"a processing instruction named xml", Around("", kAccount, "<?XML x?>")},
      {"a document type after the root", Around("", kAccount, "<!DOCTYPE corvane-settings>")},
      {"an unknown encoding", Around("<?xml version=\"1.0\" encoding=\"x-unknown\"?>", kAccount, "")},
      {"an encoding name carrying a conversion option",
       Around("<?xml version=\"1.0\" encoding=\"UTF-16//IGNORE\"?>", kAccount, "")},
      {"a byte that Windows-1252 does not have",
       Around("<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
              "<account autoreceive=\"1\"><name>A\x81</name></account>", "")},
      {"UTF-16 declared in a file without its mark",
       Around("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", kAccount, "")},
      {"a UTF-8 mark on a file declared ISO-8859-1",
       "\xEF\xBB\xBF" + Around("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", kAccount, "")},
      {"a UTF-16 mark on a file declared UTF-8",
       Utf16Bytes(ToUtf16(Around("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", kAccount, "")), false)},
      {"a UTF-16 file cut in the middle of a character",
       Utf16Bytes(ToUtf16(Around("", kAccount, "")), false) + "x"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRaw(c.bytes);
    // The refusal must not depend on the selection, so each file is read both ways.
    for (AccountSelection selection : {AccountSelection::All, AccountSelection::AutoReceive}) {
      // In several cases the fault comes after a complete account, such as text after the root.
      // The callback must still not run, which means the whole file has to be checked before the
      // first account is handed on.
      bool ran = false;
      EXPECT_EQ(file.ReadAccounts(selection, INFINITE, [&](const AccountSettings&) { ran = true; }),
                ReadResult::Failed);
      EXPECT_FALSE(ran);
    }
  }
}

TEST_F(SettingsFileTest, AFileIsReadInTheEncodingItDeclares) {
  // The accented letter has a code in both single-byte encodings used below. The euro sign is byte
  // 80 in Windows-1252 but has no code in ISO-8859-1, where a character reference carries it.
  const std::u16string name = u"Caf\u00e9 \u20ac";
  // Held as UTF-8. The UTF-16 cases convert the finished text with ToUtf16 and then lay it out as
  // bytes, so a declaration that says UTF-16 is true only of the converted file.
  const std::string account =
      "<account autoreceive=\"1\"><name>" + ToUtf8(name) + "</name></account>";
  // As a desktop editor saves it: declared, indented, with line breaks of its own.
  const std::string edited =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<corvane-settings>\r\n  " + account +
      "\r\n</corvane-settings>\r\n";
  // clang-format off
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + Around("", account, "")},
      {"UTF-8 declared", Around("<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n", account, "\n")},
      {"UTF-16 little endian with its mark (\"Unicode\")", Utf16Bytes(ToUtf16(edited), false)},
      {"UTF-16 big endian with its mark", Utf16Bytes(ToUtf16(edited), true)},
      {"UTF-16 without a declaration", Utf16Bytes(ToUtf16(Around("", account, "")), false)},
      {"ISO-8859-1, where the euro sign is a reference",
       Around("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
              "<account autoreceive=\"1\"><name>Caf\xE9 &#x20AC;</name></account>", "")},
      {"Windows-1252", Around("<?xml version=\"1.0\" encoding=\"Windows-1252\"?>",
                              "<account autoreceive=\"1\"><name>Caf\xE9 \x80</name></account>", "")},
      {"white space, comments and instructions around the root",
       Around("<?xml version=\"1.0\"?>\n<!-- saved by hand -->\n<!DOCTYPE corvane-settings>\n<?note x?>",
              account, "\n<!-- end -->\n")},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRaw(c.bytes);
    auto all = Read(AccountSelection::All);
    EXPECT_EQ(all.size(), 1u);
    if (!all.empty()) {
      EXPECT_EQ(all[0].name, name);
    }
    // Reads the same bytes again with a filter, so attributes are checked in each encoding as well
    // as texts.
    EXPECT_EQ(Read(AccountSelection::AutoReceive).size(), 1u);
  }
}

TEST_F(SettingsFileTest, TextsResolveEntitiesAndKeepDuplicatesInDocumentOrder) {
  // The two accounts share a name but differ in their other texts, which shows that neither
  // replaces the other and which one came first.
  WriteRaw(
      "<corvane-settings>"
      "<account autoreceive=\"1\"><name>A &amp; B</name><body> two  words </body></account>"
      "<account autoreceive=\"1\"><name>A &amp; B</name><sender>&lt;x&gt;</sender></account>"
      "</corvane-settings>");
  auto all = Read(AccountSelection::All);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, u"A & B");
  // The spaces at both ends and the double space inside belong to the text and must not be trimmed
  // or joined.
  EXPECT_EQ(all[0].body, u" two  words ");
  EXPECT_EQ(all[1].sender, u"<x>");
}

TEST_F(SettingsFileTest, AFailedWriteLeavesTheOldFileWhole) {
  file.WriteAccounts({{u"Work", u"@", std::nullopt, StoreId(1), AccountMode::AutoReceive}});
  // The bytes of a good file, taken before the failing write to compare with afterwards.
  std::string before = ReadRaw();
  // The new file cannot be made beside the old one.
  fs::create_directory(HostFile().string() + ".new");
  file.WriteAccounts({{u"Home", u"@", std::nullopt, StoreId(2), AccountMode::AutoReceive}});
  EXPECT_EQ(ReadRaw(), before);
  // The directory has to go first, because it would block the next writes in the same way.
  fs::remove(HostFile().string() + ".new");

  // A half-written file left by a writer that died is replaced, never read.
  std::ofstream(HostFile().string() + ".new") << "<corvane-settings><acc";
  // The leftover is cut off inside a tag. Finding Home afterwards shows that the writer started
  // the new file afresh and then put it in place of the old one.
  file.WriteAccounts({{u"Home", u"@", std::nullopt, StoreId(2), AccountMode::AutoReceive}});
  auto all = Read(AccountSelection::All);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, u"Home");
}

TEST_F(SettingsFileTest, ReaderGivesUpWhenAnotherProcessHoldsTheLock) {
  // The probe program must be in the device's file system before the harness can start it.
  test::KernelHarness::InstallProbe(temp);
  test::KernelHarness harness(temp);
  auto holder = harness.StartProbe(u"own " + std::u16string(names::kSettingsFileMutex));
  // Starting a process does not mean that it has the mutex yet. Without this wait the read below
  // could win the lock and the test would fail by chance.
  ASSERT_TRUE(test::WaitForDebugText(temp, "owned " + ToUtf8(names::kSettingsFileMutex) + " 0"));
  bool ran = false;
  // No settings file exists at this point, yet the result is LockTimeout and not Failed: the lock
  // is taken before the file is opened. The wait of 200 is short so that the test ends soon.
  EXPECT_EQ(file.ReadAccounts(AccountSelection::AutoReceive, 200,
                              [&](const AccountSettings&) { ran = true; }),
            ReadResult::LockTimeout);
  EXPECT_FALSE(ran);
  EXPECT_EQ(kSettingsFileWaitLimit, 30000u);

  // When the holder dies the lock is handed on as abandoned, which counts as taken.
  holder->Kill();
  // Written straight to the host file, past the mutex, so only the read that follows depends on
  // the lock.
  WriteRaw(
      "<corvane-settings><account autoreceive=\"1\"><name>A</name></account></corvane-settings>");
  EXPECT_EQ(Read(AccountSelection::AutoReceive).size(), 1u);
}

}  // namespace
}  // namespace corv
