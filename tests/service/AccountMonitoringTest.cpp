// The account monitoring setup on a device with the stores SMS, MMS, ActiveSync,
// Work and Home: which stores are watched, which send at once, and what a settings
// file that is missing, broken or locked changes.
#include "service/AccountMonitoring.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "device/system/sqlite/Sqlite.h"
#include "settings/SettingsKey.h"
#include "support/ServiceFixture.h"
#include "text/TextBytes.h"
#include "text/Utf.h"

namespace corv {
namespace {

// Names are kept as UTF-8. The defaulted comparison takes in both fields, so comparing two vectors
// of these checks the stores, their order and their auto send flags together.
struct Watched {
  std::string name;
  bool autoSend;
  friend bool operator==(const Watched&, const Watched&) = default;
};

// GoogleTest prints values through this when a comparison fails. It finds it by argument-dependent
// lookup, so it must stay in the same namespace as Watched.
std::ostream& operator<<(std::ostream& out, const Watched& watched) {
  return out << watched.name << (watched.autoSend ? " (auto send)" : "");
}

// One logon and one watcher list serve a whole test. A test that runs the setup again after a
// successful run first calls EndWatching, so that the second result holds only new watchers.
class AccountMonitoringTest : public test::ServiceFixture {
 protected:
  // Replaces the whole file. The accounts go in as raw XML, so a caller escapes its own names. The
  // temporary stream closes at the end of the statement, so the file is complete before a setup
  // reads it.
  void WriteSettings(const std::string& accounts) {
    auto file = *temp.Root().ToHostPath(u"\\Program Files\\Corvane\\Corvane.xml");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        << "<corvane-settings>" << accounts << "</corvane-settings>";
  }

  // Runs the setup as the worker does; the watched stores, in order.
  std::vector<Watched> RunSetup(HRESULT expected = S_OK, DWORD waitLimit = kSettingsFileWaitLimit) {
    // These checks are EXPECT and not ASSERT because the function returns a value, and a fatal
    // assertion can only return from a void function.
    EXPECT_EQ(SetUpAccountMonitoring(service, serviceLogon, watchers, waitLimit), expected);
    std::vector<Watched> watched;
    for (const auto& watcher : watchers) {
      EXPECT_NE(watcher->connection, 0u) << ToUtf8(watcher->accountName);
      EXPECT_TRUE(watcher->store);
      EXPECT_EQ(watcher->logon, serviceLogon.Session());
      watched.push_back({ToUtf8(watcher->accountName), watcher->autoSend});
    }
    return watched;
  }

  // Gives a store another display name, as if the device had made it so.
  void RenameStore(const std::u16string& from, const std::u16string& to) {
    // The change goes straight into the messaging database, below the messaging calls, so it has
    // to be made before RunSetup reads the names.
    auto database = device::SqliteDatabase::Open(temp.Root().MessagingFile(), false);
    ASSERT_TRUE(database) << database.ErrorMessage();
    auto update =
        database->Prepare("UPDATE properties SET value = ?1 WHERE object_id = ?2 AND prop_id = ?3");
    ASSERT_TRUE(update);
    // The name is bound as a blob of its text bytes, not as an SQL string. The property is keyed
    // by its id alone: PROP_ID drops the type in the low 16 bits, so PR_DISPLAY_NAME_W,
    // 0x3001001F, becomes 0x3001.
    std::vector<std::uint8_t> name = TextToBytes(to);
    update->Bind(1, std::span<const std::uint8_t>(name))
        .Bind(2, Store(from).object.id)
        .Bind(3, std::int64_t{PROP_ID(PR_DISPLAY_NAME_W)});
    ASSERT_TRUE(update->Run());
  }

  void TearDown() override { EndWatching(); }

  // Unsubscribes and drops the watchers, as the worker's teardown does.
  void EndWatching() {
    // A connection of 0 means there is no subscription, and the store is then not touched. Every
    // subscription ends before the list is cleared, because the watcher holds both the store and
    // the number needed to end it.
    for (auto& watcher : watchers) {
      if (watcher->connection != 0) watcher->store->Unadvise(watcher->connection);
    }
    watchers.clear();
  }

  // Declared before the watchers, so it is destroyed after them and the session outlives the
  // stores opened through it.
  MessagingLogon serviceLogon{device->Messaging()};
  WatcherList watchers;
};

TEST_F(AccountMonitoringTest, EveryStoreButTheTextStoresIsWatched) {
  // "home" still matches the store Home, and "Gone" has no store and adds no watcher. The result
  // follows the order of the stores, not that of the file.
  WriteSettings(R"(<account autoreceive="1" autosend="0"><name>Work</name></account>)"
                R"(<account autoreceive="0" autosend="1"><name>home</name></account>)"
                R"(<account autosend="1"><name>Gone</name></account>)");
  EXPECT_EQ(RunSetup(),
            (std::vector<Watched>{{"ActiveSync", false}, {"Work", false}, {"Home", true}}));
  EXPECT_NE(serviceLogon.Session(), nullptr);
}

TEST_F(AccountMonitoringTest, TheSettingsFileDecidesOnlyWhichStoresSendAtOnce) {
  struct Case {
    const char* what;
    std::string accounts;
    std::vector<Watched> watched;
  } cases[] = {
      {"every account autosend 0",
       R"(<account autoreceive="1" autosend="0"><name>Work</name></account><account autoreceive="1" autosend="0"><name>ActiveSync</name></account>)",
       {{"ActiveSync", false}, {"Work", false}, {"Home", false}}},
      {"the ActiveSync store named",
       R"(<account autosend="1"><name>ACTIVESYNC</name></account>)",
       {{"ActiveSync", true}, {"Work", false}, {"Home", false}}},
      {"an empty autosend is on",
       R"(<account autosend=""><name>Work</name></account>)",
       {{"ActiveSync", false}, {"Work", true}, {"Home", false}}},
      {"no autosend attribute is off",
       R"(<account autoreceive="1"><name>Work</name></account>)",
       {{"ActiveSync", false}, {"Work", false}, {"Home", false}}},
      {"an account without a name",
       R"(<account autosend="1"><sender>x</sender></account>)",
       {{"ActiveSync", false}, {"Work", false}, {"Home", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(c.accounts);
    EXPECT_EQ(RunSetup(), c.watched);
    EndWatching();
    // Logging off makes the next case start from a fresh logon. It comes after EndWatching, while
    // no watcher uses the session any more.
    serviceLogon.Logoff();
  }
}

TEST_F(AccountMonitoringTest, AMissingOrBrokenSettingsFileStillWatchesEveryStore) {
  const std::vector<Watched> none = {{"ActiveSync", false}, {"Work", false}, {"Home", false}};
  EXPECT_EQ(RunSetup(), none);
  EndWatching();
  auto file = *temp.Root().ToHostPath(u"\\Program Files\\Corvane\\Corvane.xml");
  // WriteSettings would close the root element, so the broken file is written directly. Its one
  // account asks for auto send before the text breaks off, yet Work is expected without it.
  std::ofstream(file, std::ios::binary)
      << "<corvane-settings><account autosend=\"1\"><name>Work</name>";
  EXPECT_EQ(RunSetup(), none);
}

TEST_F(AccountMonitoringTest, TextStoresInAnyLetterCaseAreLeftOut) {
  RenameStore(u"Work", u"sms");
  RenameStore(u"Home", u"mMs");
  WriteSettings(R"(<account autosend="1"><name>sms</name></account>)");
  EXPECT_EQ(RunSetup(), (std::vector<Watched>{{"ActiveSync", false}}));
}

TEST_F(AccountMonitoringTest, WithTheSettingsFileLockedElsewhereNothingIsWatched) {
  std::promise<void> held, letGo;
  // The mutex has to be held by another thread, since a thread that already owns a mutex is
  // granted it again at once. The first promise tells that it is held, the second when to let go.
  std::thread configuration([&] {
    NamedMutex lock(device->Kernel(), names::kSettingsFileMutex);
    lock.Wait(INFINITE);
    held.set_value();
    letGo.get_future().wait();
  });
  held.get_future().wait();
  WriteSettings(R"(<account autosend="1"><name>Work</name></account>)");
  EXPECT_TRUE(RunSetup(E_FAIL, 200).empty());
  EXPECT_EQ(serviceLogon.Session(), nullptr) << "no logon takes place";
  letGo.set_value();
  // The join comes before the second setup, so the holder has finished by then and the setup is
  // not left waiting on it.
  configuration.join();
  EXPECT_EQ(RunSetup(),
            (std::vector<Watched>{{"ActiveSync", false}, {"Work", true}, {"Home", false}}));
}

TEST_F(AccountMonitoringTest, WatchersReceiveTheirStoresNotificationsOnTheAdvisingThread) {
  SetSetting(settings::kShowNotification, settings::kAlertWindow);
  EXPECT_EQ(RunSetup().size(), 3u);
  device::StoredObject homeInbox = Folder(u"Home", device::FolderRole::Inbox);
  device::StoredObject message = AddMessage(homeInbox, u"Hello");
  // Notifications arrive on the thread that subscribed, which is this one, so it has to pump
  // messages while it waits. Sleeping here would never let the record appear.
  EXPECT_TRUE(PumpUntil([&] { return Records().size() == 1; }));
  auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].accountName, u"Home");
  EXPECT_EQ(records[0].entryId, message.entryId);
}

}  // namespace
}  // namespace corv
