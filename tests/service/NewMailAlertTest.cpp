// RaiseNewMailAlert on a device: the record and the viewer, the sound and the
// vibration as the alert bits say, in that order; one announcement per message; the
// sound file and the system volume; the notification store's lock and its failures.
#include "service/NewMailAlert.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "platform/Shell.h"
#include "settings/SettingsKey.h"
#include "support/FixedClock.h"
#include "support/MutexWaitWatch.h"
#include "support/ServiceFixture.h"

namespace corv {
namespace {

using device::FolderRole;
using device::StoredObject;

// These tests set the alert bits in the registry, raise the alert for a message in the "Work"
// inbox and read back two things: the events the device logged and the records in the notification
// store. Both grow for as long as a test runs, so a test compares against counts taken beforehand
// or against everything since its start. kEffects picks the logged events that belong to an alert
// and, by its order, is also the expected result when all three bits are set.
const std::vector<std::string> kEffects = {"ProcessStart", "PlaySound", "VibrateStart",
                                           "VibrateStop"};

class NewMailAlertTest : public test::ServiceFixture {
 protected:
  // Without an installed viewer the alert has no process to start, so the "ProcessStart"
  // expectations rest on this; one test removes the viewer again.
  void SetUp() override { InstallViewer(); }

  // The entry id is copied because the alert takes a non-const pointer. The copy lives until the
  // call returns. Without a second argument the "Work" watcher raises the alert.
  void Raise(const StoredObject& message, StoreWatcher* from = nullptr) {
    StoreWatcher& by = from != nullptr ? *from : *watcher;
    device::EntryId id = message.entryId;
    RaiseNewMailAlert(by, static_cast<ULONG>(id.size()), reinterpret_cast<LPENTRYID>(id.data()));
  }

  StoredObject NewMessage() { return AddMessage(inbox, u"Hello"); }

  // Returns the files of all sounds since the test began, not just the latest, and checks on the
  // way that each was played by file name and asynchronously (0x20000 | 0x1).
  std::vector<std::string> SoundsPlayed() {
    std::vector<std::string> files;
    for (const auto& event : temp.Events("PlaySound")) {
      EXPECT_EQ(event["flags"], 0x20001) << "SND_FILENAME | SND_ASYNC";
      files.push_back(event["file"]);
    }
    return files;
  }

  StoredObject inbox = Folder(u"Work", FolderRole::Inbox);
  std::unique_ptr<StoreWatcher> watcher = Watcher(u"Work");
};

TEST_F(NewMailAlertTest, TheAlertBitsChooseTheEffectsInTheirOrder) {
  struct Case {
    DWORD bits;
    std::vector<std::string> effects;
    std::size_t records;
  } cases[] = {
      {0, {}, 0},
      {settings::kAlertWindow, {"ProcessStart"}, 1},
      {settings::kAlertSound, {"PlaySound"}, 0},
      {settings::kAlertVibrate, {"VibrateStart", "VibrateStop"}, 0},
      {settings::kAlertSound | settings::kAlertVibrate,
       {"PlaySound", "VibrateStart", "VibrateStop"},
       0},
      {7, kEffects, 1},
      // Bits beyond the three are ignored.
      {0xFFFFFFF8, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ShowNotification " + std::to_string(c.bits));
    SetSetting(settings::kShowNotification, c.bits);
    std::size_t effectsBefore = EventsAmong(kEffects).size();
    std::size_t recordsBefore = Records().size();
    // Each case needs a message of its own: one that an earlier case had recorded would not be
    // announced again under the window bit.
    Raise(NewMessage());
    auto effects = EventsAmong(kEffects);
    EXPECT_EQ(
        std::vector<std::string>(effects.begin() + static_cast<long>(effectsBefore), effects.end()),
        c.effects);
    EXPECT_EQ(Records().size() - recordsBefore, c.records);
  }
  // Two of the cases have the window bit, kAlertWindow alone and 7, hence two starts over the
  // whole table.
  auto started = temp.Events("ProcessStart");
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0]["path"], "\\Program Files\\Corvane\\CorvN.exe");
  EXPECT_EQ(started[0]["cmdline"], "");
}

TEST_F(NewMailAlertTest, AMessageIsAnnouncedOnce) {
  SetSetting(settings::kShowNotification, DWORD{7});
  StoredObject message = NewMessage();
  Raise(message);
  Raise(message);
  // Another watcher's session finds the same message recorded.
  auto other = Watcher(u"Work");
  Raise(message, other.get());
  // Three calls leave a single run of the four events, so the repeats were stopped before the
  // sound and the vibration as well, not just before a second record.
  EXPECT_EQ(EventsAmong(kEffects), kEffects);
  auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].accountName, u"Work");
  EXPECT_EQ(records[0].entryId, message.entryId);

  // Without the record bit there is no scan: every call sounds and vibrates.
  SetSetting(settings::kShowNotification, settings::kAlertSound | settings::kAlertVibrate);
  Raise(message);
  Raise(message);
  // One sound from the first announcement plus one for each of the two calls above makes three.
  EXPECT_EQ(temp.Events("PlaySound").size(), 3u);
  EXPECT_EQ(temp.Events("VibrateStop").size(), 3u);
  EXPECT_EQ(Records().size(), 1u);
}

TEST_F(NewMailAlertTest, RecordsAreNewestFirstWithTheDevicesLocalTime) {
  SetSetting(settings::kShowNotification, settings::kAlertWindow);
  test::FixedClock clock(test::At(2026, 12, 22, 23, 30, 5, 120));
  // Only the clock is replaced in this copy of the platform; the rest is still the device's. The
  // clock and the context are declared before the watcher that uses them, so they outlive it.
  Platform fixed = device->GetPlatform();
  fixed.clock = &clock;
  ServiceContext onFixedClock{fixed, test::kServiceLibrary};
  StoreWatcher home(onFixedClock);
  home.accountName = u"Home";
  home.logon = Session();

  Raise(NewMessage(), &home);
  clock.Set(test::At(2026, 12, 22, 23, 31));
  StoredObject later = NewMessage();
  Raise(later, &home);
  auto records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].entryId, later.entryId);
  EXPECT_EQ(TicksOf(records[0].arrivalTime),
            *device::TicksFromFields(test::At(2026, 12, 22, 23, 31)));
  // The 120 milliseconds of the first alert have to survive in the record.
  EXPECT_EQ(TicksOf(records[1].arrivalTime),
            *device::TicksFromFields(test::At(2026, 12, 22, 23, 30, 5, 120)));
  // The message lies in the inbox of "Work", yet the record says "Home": the name comes from the
  // watcher, not from the message's store.
  EXPECT_EQ(records[1].accountName, u"Home");
}

TEST_F(NewMailAlertTest, TheSoundFileAndTheSystemVolume) {
  SetSetting(settings::kShowNotification, settings::kAlertSound);
  Raise(NewMessage());
  SetSetting(settings::kSound, u"\\Windows\\Chime.wav");
  Raise(NewMessage());
  SetSetting(settings::kSound, u"");
  Raise(NewMessage());
  EXPECT_EQ(SoundsPlayed(), (std::vector<std::string>{"\\Program Files\\Corvane\\Notify.wav",
                                                      "\\Windows\\Chime.wav",
                                                      "\\Program Files\\Corvane\\Notify.wav"}));

  // The volume is a system setting under a key of its own, so it is written through a separate
  // registry object rather than SetSetting.
  SettingsRegistry system(device->Registry());
  ASSERT_EQ(system.OpenKey(HKEY_CURRENT_USER, settings::kSystemSoundKeyPath, settings::kAccess),
            ERROR_SUCCESS);
  ASSERT_EQ(system.WriteDword(settings::kInitVol, 0), ERROR_SUCCESS);
  Raise(NewMessage());
  ASSERT_EQ(system.RemoveValue(settings::kInitVol), ERROR_SUCCESS);
  Raise(NewMessage());
  // A volume that is not a number counts as missing.
  ASSERT_EQ(system.WriteText(settings::kInitVol, u"5"), ERROR_SUCCESS);
  Raise(NewMessage());
  // Still the three sounds from before: a volume of 0, a missing one and one stored as text each
  // keep the alert silent although the sound bit is set.
  EXPECT_EQ(SoundsPlayed().size(), 3u);
}

TEST_F(NewMailAlertTest, WithoutTheSettingsKeyNothingHappens) {
  SetSetting(settings::kShowNotification, DWORD{7});
  // The bits are written first and go with the key, so its absence alone explains the silence.
  RemoveSettingsKey();
  Raise(NewMessage());
  EXPECT_TRUE(EventsAmong(kEffects).empty());
  EXPECT_TRUE(Records().empty());
}

TEST_F(NewMailAlertTest, AMissingViewerIsNoErrorAndTheRecordIsKept) {
  std::filesystem::remove(*temp.Root().ToHostPath(test::kViewerPath));
  SetSetting(settings::kShowNotification, DWORD{7});
  Raise(NewMessage());
  EXPECT_EQ(EventsAmong(kEffects),
            (std::vector<std::string>{"PlaySound", "VibrateStart", "VibrateStop"}));
  EXPECT_EQ(Records().size(), 1u);
}

TEST_F(NewMailAlertTest, AVolumeThatIsNotADatabaseGetsNoRecordButTheSoundAndVibration) {
  auto volume = *temp.Root().ToHostPath(kNotificationVolume);
  std::ofstream(volume, std::ios::binary) << "not a volume";
  SetSetting(settings::kShowNotification, DWORD{7});
  Raise(NewMessage());
  EXPECT_EQ(EventsAmong(kEffects),
            (std::vector<std::string>{"PlaySound", "VibrateStart", "VibrateStop"}));
  // The bytes are unchanged, so the alert did not replace the unusable file with a fresh store.
  std::ifstream in(volume, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a volume");
}

TEST_F(NewMailAlertTest, WhileTheViewerHoldsTheStoreTheAlertWaits) {
  SetSetting(settings::kShowNotification, settings::kAlertWindow);
  Kernel& kernel = device->Kernel();
  std::promise<void> held, letGo;
  // The viewer's side: another thread that holds the store's lock.
  std::thread viewer([&] {
    NamedMutex lock(kernel, names::kNotificationStoreMutex);
    lock.Wait(INFINITE);
    held.set_value();
    letGo.get_future().wait();
  });
  // The alert may start only once the viewer's thread owns the lock; otherwise it could get there
  // first and never wait.
  held.get_future().wait();
  StoredObject message = NewMessage();
  // The alert's kernel tells when the alert has come to wait for the store's lock.
  test::MutexWaitWatch watch(kernel, names::kNotificationStoreMutex);
  Platform watched = device->GetPlatform();
  watched.kernel = &watch;
  ServiceContext context{watched, service.libraryPath};
  std::unique_ptr<StoreWatcher> from = Watcher(u"Work", false, &context);
  auto alert = std::async(std::launch::async, [&] { Raise(message, from.get()); });
  // Up to the join the checks must not leave the test: an early return would destroy a thread that
  // is still joinable, which ends the process.
  EXPECT_TRUE(watch.WaitsBegun(1)) << "the alert never waited for the store's lock";
  EXPECT_EQ(alert.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // The record is written before the viewer is started, so an alert stuck at the lock has started
  // nothing yet.
  EXPECT_TRUE(temp.Events("ProcessStart").empty());
  letGo.set_value();
  viewer.join();
  ASSERT_EQ(alert.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(Records().size(), 1u);
  EXPECT_EQ(temp.Events("ProcessStart").size(), 1u);
}

}  // namespace
}  // namespace corv
