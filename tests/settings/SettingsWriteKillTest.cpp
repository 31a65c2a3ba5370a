// The settings file's writer killed (SIGKILL) at many points of its writes while
// two other processes read the file all the time: neither they nor a reader after
// each kill ever find Corvane.xml missing or partial, and the lock a killed writer
// held passes on.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "fixtures/settings/SettingsWriterLists.h"
#include "settings/SettingsFile.h"
#include "support/DeviceFixture.h"
#include "support/KernelHarness.h"
#include "support/WindowFixture.h"

namespace corv::test {
namespace {

constexpr char16_t kWriter[] = u"\\Program Files\\Corvane\\SettingsWriter.exe";
constexpr int kKills = 100;

class SettingsWriteKill : public DeviceFixture {
 protected:
  SettingsWriteKill() {
    KernelHarness::Install(temp, "SettingsWriter", "Program Files/Corvane/SettingsWriter.exe");
  }

  std::unique_ptr<ProbeProcess> Start(const std::u16string& commandLine) {
    std::u16string writable = commandLine;
    PROCESS_INFORMATION information{};
    EXPECT_TRUE(device->Kernel().CreateProcessW(kWriter, writable.data(), nullptr, nullptr, FALSE,
                                                0, nullptr, nullptr, nullptr, &information));
    return std::make_unique<ProbeProcess>(device->Kernel(), information);
  }
  // Waits until the writer journaled its start for the count-th time.
  bool WritingStarted(std::size_t count) {
    return temp.WaitForJournal([&](const std::vector<JournalEntry>& entries) {
      std::size_t seen = 0;
      for (const auto& entry : entries) {
        seen += entry.value("event", "") == "Debug" && entry.value("text", "") == "writing";
      }
      return seen >= count;
    });
  }
  bool ReadsWhole() {
    std::vector<std::u16string> names;
    ReadResult read = file.ReadAccounts(
        AccountSelection::All, kSettingsFileWaitLimit,
        [&](const AccountSettings& account) { names.push_back(account.name.value_or(u"?")); });
    return read == ReadResult::Success && IsOneOfTheLists(names);
  }

  SettingsFile file{device->GetPlatform(), u"\\Program Files\\Corvane\\Corvane.exe"};
};

TEST_F(SettingsWriteKill, NoReaderEverFindsTheFileMissingOrPartial) {
  // A first whole file, by a writer that is then killed like the others.
  auto first = Start(u"write");
  ASSERT_TRUE(WritingStarted(1));
  ASSERT_TRUE(WaitUntil([&] { return ReadsWhole(); }, std::chrono::seconds(10)));
  first->Kill();

  auto reader1 = Start(u"read");
  auto reader2 = Start(u"read");
  std::mt19937 random(std::random_device{}());
  int tornAfterKill = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    auto writer = Start(u"write");
    ASSERT_TRUE(WritingStarted(static_cast<std::size_t>(kill) + 2));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
    writer->Kill();
    tornAfterKill += !ReadsWhole();
  }
  EXPECT_EQ(tornAfterKill, 0);
  for (const auto& entry : temp.Events("Debug")) {
    EXPECT_NE(entry.value("text", ""), "torn read") << entry.dump();
  }
  DWORD code = 0;
  EXPECT_TRUE(device->Kernel().GetExitCodeProcess(reader1->Process(), &code) &&
              code == STILL_ACTIVE);
  EXPECT_TRUE(device->Kernel().GetExitCodeProcess(reader2->Process(), &code) &&
              code == STILL_ACTIVE);
  std::cout << "[ figures ] settings write: " << kKills << " kills, " << tornAfterKill
            << " missing or partial\n";
}

}  // namespace
}  // namespace corv::test
