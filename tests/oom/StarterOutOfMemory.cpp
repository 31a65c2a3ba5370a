// The starter's scheduled run with the n-th allocation failing, for every n until a
// run needs no refusal: the run ends quietly with exit code 0, the accounts it
// synced are the first of the queue in its order, each once, and the queue is left
// as it was for the next window's end.
#include <gtest/gtest.h>

#include <algorithm>

#include "OutOfMemoryChecks.h"
#include "ThresholdAllocator.h"
#include "device/system/registry/SqliteRegistry.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "starter/Starter.h"
#include "support/DeviceFixture.h"
#include "text/TextList.h"

namespace corv::test {
namespace {

class StarterOutOfMemory : public DeviceFixture {
 protected:
  SettingsRegistry settingsKey{device->Registry()};
};

TEST_F(StarterOutOfMemory, TheScheduledRunSyncsTheFirstQueuedAccountsOrNone) {
  ASSERT_EQ(settingsKey.CreateKey(HKEY_CURRENT_USER, settings::kKeyPath, nullptr, 0,
                                  settings::kAccess, nullptr, nullptr),
            ERROR_SUCCESS);
  const std::u16string queue = JoinTextList({u"Work", u"Home", u"Lists"});
  ASSERT_EQ(settingsKey.WriteTextList(settings::kAccountQueue, queue.c_str()), ERROR_SUCCESS);
  const std::vector<std::string> queued = {"Work", "Home", "Lists"};
  DWORD queueLength = 0;
  ASSERT_EQ(settingsKey.ReadTextList(settings::kAccountQueue, nullptr, &queueLength),
            ERROR_SUCCESS);
  JournalTail journal(temp);
  EXPECT_GT(RunAtEveryThreshold([&](long allowed) {
              SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
              int exitCode = -1;
              ArmedRun run = RunArmed(
                  allowed, [&] { exitCode = RunStarter(device->GetPlatform(), u"AppRunAtTime"); });
              EXPECT_EQ(exitCode, 0);
              std::vector<std::string> synced =
                  AccountsOf(journal.NewEntries(), "MailSyncMessages");
              EXPECT_LE(synced.size(), queued.size());
              EXPECT_TRUE(std::equal(synced.begin(), synced.end(), queued.begin()))
                  << synced.size() << " accounts synced, not the first of the queue";
              if (!run.refused) {
                EXPECT_EQ(synced, queued);
              }
              DWORD length = 0;
              EXPECT_EQ(settingsKey.ReadTextList(settings::kAccountQueue, nullptr, &length),
                        ERROR_SUCCESS);
              EXPECT_EQ(length, queueLength) << "the queue changed";
              return run;
            }),
            0);
}

}  // namespace
}  // namespace corv::test
