/*
 * Runs SyncOrDeferAccount on the device's registry, sync queue and scheduler and checks which of
 * two ways an account takes: synced at once, or queued in the registry with a program scheduled
 * for the end of the sleep window. The fixture creates the settings key and puts a fixed clock
 * into its copy of the platform. Window and clock have to be set before the call, since the
 * decision is made during it. The results are read from the device's event log and from the stored
 * queue.
 */
#include "smstrigger/SyncOrDeferAccount.h"

#include <gtest/gtest.h>

#include "device/system/Device.h"
#include "device/system/messaging/MailSyncQueue.h"
#include "device/system/registry/SqliteRegistry.h"
#include "device/system/services/DeviceScheduler.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "support/DeviceFixture.h"
#include "support/FixedClock.h"
#include "text/TextList.h"
#include "text/Utf.h"

namespace corv {
namespace {

using test::At;

constexpr const char16_t* kLibrary = u"\\Program Files\\Corvane\\CorvSMS.dll";

// The clock starts at 23:30 on 22 December, inside the 23:00 to 06:30 window that most tests set,
// so an account is deferred unless a test changes something.
class SyncOrDeferAccountTest : public test::DeviceFixture {
 protected:
  void SetUp() override {
    platform = device->GetPlatform();
    // The platform keeps a pointer to the clock; clock is declared before platform and so outlives
    // it.
    platform.clock = &clock;
    ASSERT_EQ(settingsKey.CreateKey(HKEY_CURRENT_USER, settings::kKeyPath, nullptr, 0,
                                    settings::kAccess, nullptr, nullptr),
              ERROR_SUCCESS);
  }

  void SetWindow(DWORD enableSleep, DWORD sleepTime) {
    settingsKey.WriteDword(settings::kEnableSleep, enableSleep);
    settingsKey.WriteDword(settings::kSleepTime, sleepTime);
  }

  // Reads in two steps: the call without a buffer gives the length in characters, the second fills
  // a string of that size. A failed read gives an empty list, so a missing queue and an empty one
  // look alike.
  std::vector<std::u16string> Queue() {
    DWORD length = 0;
    if (settingsKey.ReadTextList(settings::kAccountQueue, nullptr, &length) != ERROR_SUCCESS)
      return {};
    std::u16string data(length, u'\0');
    settingsKey.ReadTextList(settings::kAccountQueue, data.data(), &length);
    return SplitTextList(data);
  }

  test::FixedClock clock{At(2026, 12, 22, 23, 30)};
  Platform platform;
  SettingsRegistry settingsKey{device->Registry()};
};

TEST_F(SyncOrDeferAccountTest, OutsideTheWindowSyncsAtOnce) {
  SetWindow(1, SleepWindow{23, 0, 6, 30}.Pack());
  clock.Set(At(2026, 12, 22, 12, 0));
  SyncOrDeferAccount(platform, kLibrary, u"Work");
  auto syncs = temp.Events("MailSyncMessages");
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0]["account"], "Work");
  EXPECT_EQ(syncs[0]["flags"], 9);
  // The event shows that the call was made, the count that the request reached the device's queue.
  EXPECT_EQ(device->SyncQueue().Count().Value(), 1);
  EXPECT_TRUE(temp.Events("CeRunAppAtTime").empty());
  EXPECT_TRUE(Queue().empty());
}

// At 23:30 the packed window 0x0700161E, 22:30 to 07:00, would defer the sync, so in the first two
// cases the missing or zero switch alone prevents it. In the third the switch is on, but 0 unpacks
// to 00:00 until 00:00, and equal bounds are no window.
TEST_F(SyncOrDeferAccountTest, SleepOffOrTimeUnsetSyncsAtOnce) {
  struct {
    bool writeEnable;
    DWORD enable;
    DWORD sleepTime;
  } cases[] = {{false, 0, 0x0700161E}, {true, 0, 0x0700161E}, {true, 1, 0}};
  for (const auto& c : cases) {
    // Removed in each round, so that the first case finds no value at all.
    settingsKey.RemoveValue(settings::kEnableSleep);
    if (c.writeEnable) settingsKey.WriteDword(settings::kEnableSleep, c.enable);
    settingsKey.WriteDword(settings::kSleepTime, c.sleepTime);
    SyncOrDeferAccount(platform, kLibrary, u"Work");
  }
  EXPECT_EQ(temp.Events("MailSyncMessages").size(), 3u);
  EXPECT_TRUE(temp.Events("CeRunAppAtTime").empty());
}

TEST_F(SyncOrDeferAccountTest, InsideTheWindowQueuesAndSchedulesTheStarter) {
  SetWindow(1, SleepWindow{23, 0, 6, 30}.Pack());
  SyncOrDeferAccount(platform, kLibrary, u"Work");
  EXPECT_TRUE(temp.Events("MailSyncMessages").empty());
  EXPECT_EQ(Queue(), (std::vector<std::u16string>{u"Work"}));
  auto scheduled = temp.Events("CeRunAppAtTime");
  ASSERT_EQ(scheduled.size(), 1u);
  // The program is looked for in the folder of the library, whose file name is replaced.
  EXPECT_EQ(scheduled[0]["path"], "\\Program Files\\Corvane\\CVSvcStart.exe");
  EXPECT_EQ(scheduled[0]["at"], "2026-12-23T06:30:00");
  auto pending = device->Scheduler().Pending().Value();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(ToUtf8(pending[0].path), "\\Program Files\\Corvane\\CVSvcStart.exe");
}

// With no backslash in the library path the folder part is empty, which leaves just "\" and the
// program's name.
TEST_F(SyncOrDeferAccountTest, LibraryWithoutFolderSchedulesFromTheRoot) {
  SetWindow(1, SleepWindow{23, 0, 6, 30}.Pack());
  SyncOrDeferAccount(platform, u"CorvSMS.dll", u"Work");
  auto scheduled = temp.Events("CeRunAppAtTime");
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0]["path"], "\\CVSvcStart.exe");
}

// Names are compared without regard to case and the first spelling stays: "HOME" and "home" add
// nothing to "Home". Scheduling does not depend on this, so five calls schedule five times.
TEST_F(SyncOrDeferAccountTest, QueueKeepsEachNameOnceAsFirstWritten) {
  SetWindow(1, SleepWindow{23, 0, 6, 30}.Pack());
  for (const char16_t* name : {u"Home", u"Work", u"HOME", u"home", u"Work"}) {
    SyncOrDeferAccount(platform, kLibrary, name);
  }
  EXPECT_EQ(Queue(), (std::vector<std::u16string>{u"Home", u"Work"}));
  EXPECT_EQ(temp.Events("CeRunAppAtTime").size(), 5u);
}

TEST_F(SyncOrDeferAccountTest, AppendsToMissingEmptyAndForeignQueues) {
  struct Case {
    const char* name;
    bool present;
    DWORD type;
    std::u16string data;
    std::vector<std::u16string> expected;
  } cases[] = {
      {"missing", false, REG_MULTI_SZ, u"", {u"New"}},
      {"single NUL", true, REG_MULTI_SZ, std::u16string(1, u'\0'), {u"New"}},
      {"double NUL", true, REG_MULTI_SZ, std::u16string(2, u'\0'), {u"New"}},
      {"two names", true, REG_MULTI_SZ, std::u16string(u"A\0B\0\0", 5), {u"A", u"B", u"New"}},
      {"not a list", true, REG_SZ, std::u16string(u"A\0", 2), {u"New"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settingsKey.RemoveValue(settings::kAccountQueue);
    if (c.present) {
      // Written through the raw registry call, which takes any type and any bytes, so lists
      // without proper endings and values of a foreign type can be stored.
      device->Registry().RegSetValueExW(settingsKey.Key(), settings::kAccountQueue, 0, c.type,
                                        reinterpret_cast<const BYTE*>(c.data.data()),
                                        static_cast<DWORD>(c.data.size() * 2));
    }
    ASSERT_TRUE(AppendToAccountQueue(settingsKey, u"New"));
    EXPECT_EQ(Queue(), c.expected);
    DWORD type = 0, size = 0;
    device->Registry().RegQueryValueExW(settingsKey.Key(), settings::kAccountQueue, nullptr, &type,
                                        nullptr, &size);
    // The appended queue is a proper list whatever was there before; in the "not a list" case the
    // old text is replaced, not kept as a name.
    EXPECT_EQ(type, REG_MULTI_SZ);
    std::size_t characters = 0;
    for (const auto& name : c.expected) characters += name.size() + 1;
    // Each name has its own NUL and the list one more, at two bytes a character: A, B and New take
    // 2 + 2 + 4 characters, so 16 + 2 = 18 bytes.
    EXPECT_EQ(size, 2 * characters + 2);
  }
}

// The clock is inside the usual window, but without the key there are no sleep settings to read,
// and the account is synced instead of being lost.
TEST_F(SyncOrDeferAccountTest, WithoutSettingsKeySyncsAtOnce) {
  settingsKey.CloseKey();
  device->Registry().RegDeleteKeyW(HKEY_CURRENT_USER, settings::kKeyPath);
  SyncOrDeferAccount(platform, kLibrary, u"Work");
  EXPECT_EQ(temp.Events("MailSyncMessages").size(), 1u);
}

}  // namespace
}  // namespace corv
