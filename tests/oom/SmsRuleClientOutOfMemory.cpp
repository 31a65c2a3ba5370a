// The rule client's ProcessMessage with the n-th allocation of its thread failing,
// for every n until an SMS is handled without a refusal: nothing is thrown to the
// transport, nothing leaks (the sanitizer build checks that), the settings file's
// lock is free again, and each SMS is handled as a whole (its accounts handed on,
// deleted and said so) or left where it was and reported as not handled.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "OutOfMemoryChecks.h"
#include "ThresholdAllocator.h"
#include "base/SystemNames.h"
#include "device/system/messaging/SmsDelivery.h"
#include "device/system/registry/SqliteRegistry.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "smstrigger/SmsRuleClient.h"
#include "support/FixedClock.h"
#include "support/MessagingFixture.h"
#include "text/TextList.h"

namespace corv::test {
namespace {

using device::FolderRole;

constexpr const char16_t* kLibrary = u"\\Program Files\\Corvane\\CorvSMS.dll";

class SmsRuleClientOutOfMemory : public MessagingFixture {
 protected:
  SmsRuleClientOutOfMemory() : MessagingFixture({u"work", u"home"}) {}

  void SetUp() override {
    auto file = *temp.Root().ToHostPath(u"\\Program Files\\Corvane\\Corvane.xml");
    std::filesystem::create_directories(file.parent_path());
    // Two accounts that pass, so that an SMS handed on halfway would show.
    std::ofstream(file, std::ios::binary)
        << R"(<corvane-settings>)"
           R"(<account autoreceive="1" autosend="0"><name>work</name><sender>alerts</sender><body>mail</body></account>)"
           R"(<account autoreceive="1" autosend="0"><name>home</name><sender>example</sender><body>new</body></account>)"
           R"(</corvane-settings>)";
    ASSERT_EQ(key.CreateKey(HKEY_CURRENT_USER, settings::kKeyPath, nullptr, 0, settings::kAccess,
                            nullptr, nullptr),
              ERROR_SUCCESS);
    store = OpenStore(u"SMS");
    ASSERT_TRUE(store);
  }

  // The names in AccountQueue, none when it is missing.
  std::vector<std::u16string> Queue() {
    DWORD length = 0;
    if (key.ReadTextList(settings::kAccountQueue, nullptr, &length) != ERROR_SUCCESS) return {};
    std::u16string buffer(length, u'\0');
    if (key.ReadTextList(settings::kAccountQueue, buffer.data(), &length) != ERROR_SUCCESS)
      return {};
    return SplitTextList(buffer);
  }

  bool InInbox(const device::EntryId& sms) {
    auto messages = Stores().Messages(Folder(u"SMS", FolderRole::Inbox).id);
    EXPECT_TRUE(messages) << messages.ErrorMessage();
    return messages && std::any_of(messages->begin(), messages->end(),
                                   [&](const auto& message) { return message.entryId == sms; });
  }

  // Runs one SMS after another through a client on this platform, each with the
  // threshold of its run, and checks what each left; gives the runs refused.
  long EverySmsAtEveryThreshold(const Platform& platform, bool deferred) {
    ComPtr<SmsRuleClient> client(new SmsRuleClient(platform, kLibrary));
    JournalTail journal(temp);
    const device::EntryId inbox = Folder(u"SMS", FolderRole::Inbox).entryId;
    return RunAtEveryThreshold([&](long allowed) {
      SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
      auto delivered = delivery.Deliver(u"alerts@example.com", u"You have new mail");
      EXPECT_TRUE(delivered) << delivered.ErrorMessage();
      if (!delivered) return ArmedRun{};
      device::EntryId sms = delivered->entryId;
      ULONG eventType = 0x1234;
      MRCHANDLED handled = MRC_HANDLED_CONTINUE;
      HRESULT result = E_UNEXPECTED;
      ArmedRun run = RunArmed(allowed, [&] {
        result = client->ProcessMessage(
            store.Get(), static_cast<ULONG>(sms.size()), reinterpret_cast<LPENTRYID>(sms.data()),
            static_cast<ULONG>(inbox.size()),
            reinterpret_cast<LPENTRYID>(const_cast<std::uint8_t*>(inbox.data())), &eventType,
            &handled);
      });
      EXPECT_EQ(result, S_OK);
      EXPECT_TRUE(MutexIsFree(device->Kernel(), names::kSettingsFileMutex));
      std::vector<JournalEntry> events = journal.NewEntries();
      EXPECT_EQ(CountEvents(events, kUnreadableLine), 0u);
      if (handled == MRC_HANDLED_DONTCONTINUE) {
        EXPECT_EQ(eventType, static_cast<ULONG>(fnevObjectDeleted));
        EXPECT_FALSE(InInbox(sms)) << "reported handled, but still delivered";
        // Both accounts were handed on before the SMS went: deferred, or synced at
        // once when there was no memory to queue them.
        EXPECT_EQ(CountEvents(events, "CeRunAppAtTime") + CountEvents(events, "MailSyncMessages"),
                  2u);
      } else {
        EXPECT_EQ(handled, MRC_NOT_HANDLED);
        EXPECT_EQ(eventType, 0x1234u);
        EXPECT_TRUE(InInbox(sms)) << "reported not handled, but gone";
      }
      if (!deferred) {
        EXPECT_EQ(CountEvents(events, "CeRunAppAtTime"), 0u);
      } else {
        // The queue is written whole or not at all: each name once, as first written.
        std::vector<std::u16string> queue = Queue();
        EXPECT_TRUE(queue.empty() || queue == std::vector<std::u16string>{u"work"} ||
                    queue == (std::vector<std::u16string>{u"work", u"home"}) ||
                    queue == (std::vector<std::u16string>{u"home"}))
            << queue.size() << " names";
      }
      return run;
    });
  }

  SettingsRegistry key{device->Registry()};
  device::SmsDelivery delivery{*device};
  ComPtr<IMsgStore> store;
};

TEST_F(SmsRuleClientOutOfMemory, SyncedAtOnce) {
  EXPECT_GT(EverySmsAtEveryThreshold(device->GetPlatform(), false), 0);
}

TEST_F(SmsRuleClientOutOfMemory, DeferredToTheEndOfTheSleepWindow) {
  ASSERT_EQ(key.WriteDword(settings::kEnableSleep, 1), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteDword(settings::kSleepTime, 0x0700161E), ERROR_SUCCESS);  // 22:30 to 07:00
  FixedClock night(At(2026, 12, 22, 23, 30));
  Platform platform = device->GetPlatform();
  platform.clock = &night;
  EXPECT_GT(EverySmsAtEveryThreshold(platform, true), 0);
  EXPECT_EQ(Queue(), (std::vector<std::u16string>{u"work", u"home"}));
}

}  // namespace
}  // namespace corv::test
