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

std::vector<std::uint8_t> StoreId(std::uint8_t tag) { return {tag, 1, 2, 3}; }

class SettingsFileTest : public test::DeviceFixture {
 protected:
  void SetUp() override { fs::create_directories(HostFile().parent_path()); }

  fs::path HostFile() { return *temp.Root().ToHostPath(u"\\Program Files\\Corvane\\Corvane.xml"); }

  void WriteRaw(const std::string& bytes) { std::ofstream(HostFile(), std::ios::binary) << bytes; }

  std::string ReadRaw() {
    std::ifstream in(HostFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::vector<AccountSettings> Read(AccountSelection selection, ReadResult expected = ReadResult::Success) {
    std::vector<AccountSettings> accounts;
    EXPECT_EQ(file.ReadAccounts(selection, INFINITE,
                                [&](const AccountSettings& account) { accounts.push_back(account); }),
              expected);
    return accounts;
  }

  SettingsFile file{device->GetPlatform(), kProgram};
};

TEST_F(SettingsFileTest, LivesBesideTheModule) {
  EXPECT_EQ(file.Path(), u"\\Program Files\\Corvane\\Corvane.xml");
  EXPECT_EQ(SettingsFile(device->GetPlatform(), u"CorvSMS.dll").Path(), u"\\Corvane.xml");
}

TEST_F(SettingsFileTest, WritesTheExactBytes) {
  std::vector<AccountEntry> entries = {
      {u"Work", u"@", std::nullopt, StoreId(1), AccountMode::AutoSendAndReceive},
      {u"Unmonitored", u"x", u"y", StoreId(2), AccountMode::DoNotMonitor},
      {u"Gone", u"x", u"y", std::nullopt, AccountMode::AutoReceive},
      {u"Caf\u00e9 & <Co>", u"", u"a>b", StoreId(3), AccountMode::AutoReceive},
      {u"Out", std::nullopt, std::nullopt, StoreId(4), AccountMode::AutoSend},
  };
  file.WriteAccounts(entries);
  EXPECT_EQ(ReadRaw(),
            "<corvane-settings>"
            "<account autoreceive=\"1\" autosend=\"1\"><name>Work</name><sender>@</sender></account>"
            "<account autoreceive=\"1\" autosend=\"0\"><name>Caf\xC3\xA9 &amp; &lt;Co&gt;</name>"
            "<sender></sender><body>a&gt;b</body></account>"
            "<account autoreceive=\"0\" autosend=\"1\"><name>Out</name></account>"
            "</corvane-settings>");
  EXPECT_FALSE(fs::exists(HostFile().string() + ".new"));
}

TEST_F(SettingsFileTest, EveryReaderReadsBackWhatWasWritten) {
  file.WriteAccounts({{u"Caf\u00e9 & Co", u"alerts@mail", u"new mail", StoreId(1), AccountMode::AutoSendAndReceive},
                      {u"Home", u"", std::nullopt, StoreId(2), AccountMode::AutoReceive}});
  auto all = Read(AccountSelection::All);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, u"Caf\u00e9 & Co");
  EXPECT_EQ(all[0].sender, u"alerts@mail");
  EXPECT_EQ(all[0].body, u"new mail");
  EXPECT_TRUE(all[0].autoreceive && all[0].autosend);
  // An empty text and a missing one stay apart.
  EXPECT_EQ(all[1].sender, std::u16string());
  EXPECT_EQ(all[1].body, std::nullopt);

  auto sending = Read(AccountSelection::AutoSend);
  ASSERT_EQ(sending.size(), 1u);
  EXPECT_EQ(sending[0].name, u"Caf\u00e9 & Co");
  auto receiving = Read(AccountSelection::AutoReceive);
  ASSERT_EQ(receiving.size(), 2u);
  EXPECT_EQ(receiving[1].name, u"Home");
}

TEST_F(SettingsFileTest, AttributeIsOnWhenPresentAndNotExactlyZero) {
  struct Case {
    const char* attribute;
    bool on;
  } cases[] = {{"autoreceive=\"1\"", true},  {"autoreceive=\"\"", true},   {"autoreceive=\"00\"", true},
               {"autoreceive=\"off\"", true}, {"autoreceive=\" 0\"", true}, {"autoreceive=\"0\"", false},
               {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    WriteRaw(std::string("<corvane-settings><account ") + c.attribute +
             "><name>A</name></account></corvane-settings>");
    auto all = Read(AccountSelection::All);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].autoreceive, c.on);
    EXPECT_FALSE(all[0].autosend);
    EXPECT_EQ(Read(AccountSelection::AutoReceive).size(), c.on ? 1u : 0u);
    EXPECT_TRUE(Read(AccountSelection::AutoSend).empty());
  }
}

TEST_F(SettingsFileTest, LoadsThatFailAndThoseThatSucceedEmpty) {
  Read(AccountSelection::All, ReadResult::Failed);  // no file yet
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

TEST_F(SettingsFileTest, TextsResolveEntitiesAndKeepDuplicatesInDocumentOrder) {
  WriteRaw("<corvane-settings>"
           "<account autoreceive=\"1\"><name>A &amp; B</name><body> two  words </body></account>"
           "<account autoreceive=\"1\"><name>A &amp; B</name><sender>&lt;x&gt;</sender></account>"
           "</corvane-settings>");
  auto all = Read(AccountSelection::All);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, u"A & B");
  EXPECT_EQ(all[0].body, u" two  words ");
  EXPECT_EQ(all[1].sender, u"<x>");
}

TEST_F(SettingsFileTest, AFailedWriteLeavesTheOldFileWhole) {
  file.WriteAccounts({{u"Work", u"@", std::nullopt, StoreId(1), AccountMode::AutoReceive}});
  std::string before = ReadRaw();
  // The new file cannot be made beside the old one.
  fs::create_directory(HostFile().string() + ".new");
  file.WriteAccounts({{u"Home", u"@", std::nullopt, StoreId(2), AccountMode::AutoReceive}});
  EXPECT_EQ(ReadRaw(), before);
  fs::remove(HostFile().string() + ".new");

  // A half-written file left by a writer that died is replaced, never read.
  std::ofstream(HostFile().string() + ".new") << "<corvane-settings><acc";
  file.WriteAccounts({{u"Home", u"@", std::nullopt, StoreId(2), AccountMode::AutoReceive}});
  auto all = Read(AccountSelection::All);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, u"Home");
}

TEST_F(SettingsFileTest, ReaderGivesUpWhenAnotherProcessHoldsTheLock) {
  test::KernelHarness::InstallProbe(temp);
  test::KernelHarness harness(temp);
  auto holder = harness.StartProbe(u"own " + std::u16string(names::kSettingsFileMutex));
  ASSERT_TRUE(test::WaitForDebugText(temp, "owned " + ToUtf8(names::kSettingsFileMutex) + " 0"));
  bool ran = false;
  EXPECT_EQ(file.ReadAccounts(AccountSelection::AutoReceive, 200,
                              [&](const AccountSettings&) { ran = true; }),
            ReadResult::LockTimeout);
  EXPECT_FALSE(ran);
  EXPECT_EQ(kSettingsFileWaitLimit, 30000u);

  // When the holder dies the lock is handed on as abandoned, which counts as taken.
  holder->Kill();
  WriteRaw("<corvane-settings><account autoreceive=\"1\"><name>A</name></account></corvane-settings>");
  EXPECT_EQ(Read(AccountSelection::AutoReceive).size(), 1u);
}

}  // namespace
}  // namespace corv
