// The viewer's dialog on a device's real notification store and message stores, run
// modally in this process and driven by the phone's keys from another thread.
#include "viewer/NotificationDialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "base/SystemNames.h"
#include "device/system/clock/Calendar.h"
#include "device/system/clock/DeviceClock.h"
#include "device/system/registry/SqliteRegistry.h"
#include "device/system/sqlite/Sqlite.h"
#include "device/system/window/WindowSystem.h"
#include "platform/WindowDialogs.h"
#include "settings/SettingsRegistry.h"
#include "support/FixedClock.h"
#include "support/MessagingFixture.h"
#include "support/WindowFixture.h"
#include "support/proxy/ProxyMessaging.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerResources.h"

namespace corv::test {
namespace {

using device::FolderRole;
using viewer::NotificationDialog;

// Tests here put mail into the device's message stores, append pending notifications that refer to
// it by entry id, and then let the modal dialog block the test thread. A key script on a second
// thread waits for the window, presses keys and parses dumps of what is shown. The checks mostly
// run after the dialog has closed, on the captured texts, the number of records left and the
// journalled folder switches. The module handle is a made-up value that only has to be the same
// where the resources are attached and where the dialog is created.
const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(0x7E00);

// The texts of a dialog's dump: control id to its text, and the soft keys.
struct Shown {
  // Looking up an id that the dump lacks with [] yields an empty string, just like a control
  // without text.
  std::map<int, std::string> texts;
  std::string softKeys;
};

// Goes through the dump line by line and skips lines of neither form. A line such as 12 edit
// "a\"b" gives texts[12] the value a"b, because the quoted part is read as a JSON string. The soft
// keys are kept as dumped, quotes included, so expected values must contain the quotes too.
Shown Parse(const std::string& dump) {
  Shown shown;
  // The inner group takes a backslash together with the character after it, so an escaped quote
  // does not end the text early.
  static const std::regex control(R"re(^(\d+) \S+ ("(?:[^"\\]|\\.)*"))re");
  static const std::regex keys(R"re(^softkeys (.*)$)re");
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, control)) {
      shown.texts[std::stoi(match[1])] = nlohmann::json::parse(match[2].str()).get<std::string>();
    } else if (std::regex_search(line, match, keys)) {
      shown.softKeys = match[1];
    }
  }
  return shown;
}

class NotificationDialogTest : public MessagingFixture {
 protected:
  // The dialog template and texts must be attached before a test creates a dialog with this
  // handle.
  NotificationDialogTest() {
    device->GetPlatform().resources->AttachModuleResources(kModule, &viewer::ViewerResources());
  }

  // A message in an account's Inbox, as the mail transport leaves it.
  device::StoredObject AddMail(const std::u16string& account, const std::u16string& subject,
                               const std::u16string& name, const std::u16string& address,
                               SYSTEMTIME deliveredUtc) {
    // Flags of 0 leave the read bit clear, so the message counts as unread. The delivery time is
    // stored in UTC.
    std::vector<device::Property> properties = {
        device::Property::Text(PR_SUBJECT_W, subject),
        device::Property::Number(PR_MESSAGE_FLAGS, 0),
        device::Property::Number(PR_MESSAGE_DELIVERY_TIME, *device::TicksFromFields(deliveredUtc))};
    // An empty name leaves the property out altogether, while the address is written even when
    // empty.
    if (!name.empty()) properties.push_back(device::Property::Text(PR_SENDER_NAME_W, name));
    properties.push_back(device::Property::Text(PR_SENDER_EMAIL_ADDRESS_W, address));
    auto made = Stores().CreateMessage(Folder(account, FolderRole::Inbox).id, properties);
    EXPECT_TRUE(made) << made.ErrorMessage();
    return *made;
  }

  // A pending notification, as the service records it.
  void Record(const std::u16string& account, const device::EntryId& message, SYSTEMTIME arrival) {
    // The order matters: the volume is mounted, then the database is created, opened and locked
    // for the append. An ASSERT that fails here ends only this helper, not the calling test.
    NotificationStore writer(device->GetPlatform());
    ASSERT_TRUE(writer.MountVolume());
    // The result is not checked, since later calls in the same test find the database already
    // there; opening it is what decides.
    writer.CreateDatabase();
    ASSERT_TRUE(writer.OpenDatabase(nullptr));
    writer.LockStore();
    // A record id of 0 means failure. This is an EXPECT because returning early would skip the
    // unlock below.
    EXPECT_NE(
        writer.AppendRecord({FileTimeOf(*device::TicksFromFields(arrival)), account, message}), 0u);
    writer.UnlockStore();
  }

  // Counts stored records whether or not they can be decoded, so damaged ones are included. A
  // store that cannot be mounted or opened also gives 0.
  DWORD PendingCount() {
    NotificationStore reader(device->GetPlatform());
    if (!reader.MountVolume() || !reader.OpenDatabase(nullptr)) return 0;
    return reader.CountRecords();
  }

  // Runs the viewer's dialog on this thread while the script presses keys.
  INT_PTR Run(const std::function<void(KeyDriver&)>& script) {
    // A new dialog is made for each run, so a test that runs it repeatedly carries over only what
    // is in the stores and the registry.
    NotificationDialog dialog(device->GetPlatform(), kModule);
    // The driver has to exist before DoModal, which does not return until the dialog closes. If
    // the window never appears, the script is not run at all.
    KeyDriver user(device->Windows(), device->Queues(), [&](KeyDriver& keys) {
      if (keys.WaitForWindow(names::kViewerCaption)) script(keys);
    });
    return dialog.DoModal(viewer::kNotificationDialog, nullptr);
  }

  void SetUp() override {
    ASSERT_TRUE(device->Config().Update([](device::DeviceSettings& s) { s.timeZone.clear(); }));
  }
};

TEST_F(NotificationDialogTest, ShowsTheNewestFirstAndIgnoresThemOneByOne) {
  auto older =
      AddMail(u"work", u"Minutes", u"Ann Smith", u"ann@example.com", At(2026, 12, 22, 21, 5));
  auto newer = AddMail(u"work", u"Lunch?", u"Bob", u"bob@example.com", At(2026, 12, 22, 22, 30));
  // Each notification arrives one minute after its mail was delivered, so both times put "Lunch?"
  // before "Minutes".
  Record(u"work", older.entryId, At(2026, 12, 22, 21, 6));
  Record(u"work", newer.entryId, At(2026, 12, 22, 22, 31));
  std::vector<Shown> seen;
  INT_PTR result = Run([&](KeyDriver& keys) {
    seen.push_back(Parse(keys.Dump()));
    keys.Press("soft1");   // opens the pop-up with "Ignore" and "Ignore all"
    keys.Press("action");  // "Ignore"
    seen.push_back(Parse(keys.Dump()));
    keys.Press("soft1");  // "Ignore" is the soft key itself now
  });
  // Ignoring the last notification closes the dialog by itself, with the same result as a cancel.
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].texts[viewer::kAccountField], "work");
  // Both messages also have a sender name; the address wins when there is one.
  EXPECT_EQ(seen[0].texts[viewer::kSenderField], "bob@example.com");
  EXPECT_EQ(seen[0].texts[viewer::kSubjectField], "Lunch?");
  EXPECT_EQ(seen[0].softKeys, "\"Ignore\" \"Messaging\"");
  EXPECT_EQ(seen[1].texts[viewer::kSubjectField], "Minutes");
  EXPECT_EQ(seen[1].texts[viewer::kSenderField], "ann@example.com");
  EXPECT_EQ(PendingCount(), 0u);
}

TEST_F(NotificationDialogTest, ShowsTheDeliveryTimeInLocalTimeByTheLocale) {
  ASSERT_TRUE(device->Config().Update([](device::DeviceSettings& s) { s.locale = "en-GB"; }));
  // Delivery at 22:05:30 and arrival at 22:06 fall in different minutes, so showing the arrival
  // time by mistake would fail the comparison. The seconds are not shown.
  SYSTEMTIME delivered = At(2026, 12, 22, 22, 5, 30);
  auto mail = AddMail(u"work", u"Late", u"", u"ann@example.com", delivered);
  Record(u"work", mail.entryId, At(2026, 12, 22, 22, 6));
  // The expected text goes through the device clock's own conversion instead of assuming an
  // offset. Without an offset it would be 22/12/26 22:05, the year 2026 being reduced to 26.
  std::int64_t local = device::DeviceClock::LocalFromUtc(*device::TicksFromFields(delivered));
  SYSTEMTIME fields = *device::FieldsFromTicks(local);
  char expected[32];
  std::snprintf(expected, sizeof expected, "%02u/%02u/%02u %02u:%02u", fields.wDay, fields.wMonth,
                fields.wYear % 100, fields.wHour, fields.wMinute);
  std::string shown;
  Run([&](KeyDriver& keys) {
    shown = Parse(keys.Dump()).texts[viewer::kTimeField];
    keys.Press("back");
  });
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(PendingCount(), 1u);  // Back leaves the notification pending
}

TEST_F(NotificationDialogTest, ARecordAddedWhileOneShowsReplacesTheView) {
  auto first = AddMail(u"work", u"First", u"", u"a@example.com", At(2026, 12, 22, 9, 0));
  auto second = AddMail(u"work", u"Second", u"", u"b@example.com", At(2026, 12, 22, 9, 5));
  Record(u"work", first.entryId, At(2026, 12, 22, 9, 1));
  std::vector<Shown> seen;
  Run([&](KeyDriver& keys) {
    seen.push_back(Parse(keys.Dump()));
    // The record is written from a thread that is neither the dialog's nor the script's, and the
    // join makes sure it is stored before the wait begins.
    std::thread([&] { Record(u"work", second.entryId, At(2026, 12, 22, 9, 6)); }).join();
    // The dialog picks up the new record on its own thread, so the script has to poll until the
    // view changes.
    WaitUntil([&] { return Parse(keys.Dump()).texts[viewer::kSubjectField] == "Second"; });
    seen.push_back(Parse(keys.Dump()));
    keys.Press("soft1");
    keys.Press("action");  // "Ignore" of the pop-up
    seen.push_back(Parse(keys.Dump()));
    keys.Press("back");
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].texts[viewer::kSubjectField], "First");
  EXPECT_EQ(seen[1].texts[viewer::kSubjectField], "Second");
  // The replaced notification was not lost: it is still pending and returns once the newer one is
  // ignored.
  EXPECT_EQ(seen[2].texts[viewer::kSubjectField], "First");
}

TEST_F(NotificationDialogTest, ARecordThatCannotBeReadIsPassedOver) {
  auto oldest = AddMail(u"work", u"Oldest", u"", u"a@example.com", At(2026, 12, 22, 9, 0));
  auto newer = AddMail(u"work", u"Newer", u"", u"c@example.com", At(2026, 12, 22, 9, 2));
  // The four records arrive at 9:00, 9:01, 9:02 and 9:03, two for each message. With the second
  // and fourth damaged, only those of 9:00 and 9:02 can be shown.
  Record(u"work", oldest.entryId, At(2026, 12, 22, 9, 0));
  Record(u"work", oldest.entryId, At(2026, 12, 22, 9, 1));
  Record(u"work", newer.entryId, At(2026, 12, 22, 9, 2));
  Record(u"work", newer.entryId, At(2026, 12, 22, 9, 3));
  {
    // The second and the fourth record's bytes are damaged: they can no longer be read.
    auto volume = device::SqliteDatabase::Open(*temp.Root().ToHostPath(kNotificationVolume), false);
    ASSERT_TRUE(volume) << volume.ErrorMessage();
    // OFFSET 1 in ascending key order selects the 9:01 record, and the first in descending order
    // is the 9:03 one. Only the properties are overwritten, so both rows keep their place in the
    // order.
    ASSERT_TRUE(
        volume->Exec("UPDATE records SET properties = x'40003403FF' WHERE oid IN "
                     "(SELECT oid FROM records ORDER BY key0 LIMIT 1 OFFSET 1) OR oid = "
                     "(SELECT oid FROM records ORDER BY key0 DESC LIMIT 1)"));
  }
  std::vector<Shown> seen;
  INT_PTR result = Run([&](KeyDriver& keys) {
    seen.push_back(Parse(keys.Dump()));
    keys.Press("soft1");
    keys.Press("action");  // "Ignore"
    seen.push_back(Parse(keys.Dump()));
    // Three records are still pending, two of them damaged, so the script goes through the pop-up
    // again although only one is readable.
    keys.Press("soft1");
    keys.Press("action");  // "Ignore": nothing readable is left
  });
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].texts[viewer::kSubjectField], "Newer")
      << "the damaged newest one is passed over";
  EXPECT_EQ(seen[1].texts[viewer::kSubjectField], "Oldest") << "and so is the damaged one between";
  EXPECT_EQ(PendingCount(), 2u) << "the damaged records stay, for \"Ignore all\"";
}

TEST_F(NotificationDialogTest, IgnoreAllEmptiesTheQueueAndCloses) {
  for (int i = 0; i < 3; ++i) {
    auto mail = AddMail(u"work", u"Mail", u"", u"a@example.com", At(2026, 12, 22, 9, i));
    Record(u"work", mail.entryId, At(2026, 12, 22, 9, i));
  }
  EXPECT_EQ(Run([&](KeyDriver& keys) {
              keys.Press("soft1");
              // The pop-up opens with its first item selected, so one step down reaches the
              // second.
              keys.Press("down");
              keys.Press("action");  // "Ignore all"
            }),
            IDCANCEL);
  EXPECT_EQ(PendingCount(), 0u);
}

TEST_F(NotificationDialogTest, TheActiveSyncAccountShowsItsFriendlyName) {
  // A friendly name replaces the store's name only if it is there and not empty; an empty and a
  // missing value both fall back to "ActiveSync".
  struct Case {
    const char16_t* store;
    std::optional<std::u16string> friendlyName;
    std::string shown;
  } cases[] = {
      {u"ActiveSync", u"Exchange at work", "Exchange at work"},
      {u"ActiveSync", u"", "ActiveSync"},
      {u"ActiveSync", std::nullopt, "ActiveSync"},
  };
  for (const auto& c : cases) {
    SettingsRegistry key(device->Registry());
    ASSERT_EQ(key.CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Inbox\\Svc\\ActiveSync",
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr),
              ERROR_SUCCESS);
    if (c.friendlyName) {
      key.WriteText(u"FriendlyName", c.friendlyName->c_str());
    } else {
      // The value has to be removed explicitly, because the key keeps what the case before wrote.
      key.RemoveValue(u"FriendlyName");
    }
    auto mail = AddMail(c.store, u"Synced", u"", u"a@example.com", At(2026, 12, 22, 9, 0));
    Record(c.store, mail.entryId, At(2026, 12, 22, 9, 1));
    std::string shown;
    Run([&](KeyDriver& keys) {
      shown = Parse(keys.Dump()).texts[viewer::kAccountField];
      // With a single notification this key ignores it directly, which leaves the queue empty for
      // the next case.
      keys.Press("soft1");
    });
    EXPECT_EQ(shown, c.shown);
  }
  // An account whose name only differs in case is not the ActiveSync store.
  auto mail = AddMail(u"work", u"Other", u"", u"a@example.com", At(2026, 12, 22, 9, 0));
  // The message lies in "work" but is recorded under another account name, so the text shown must
  // come from the record and not from the message's store.
  Record(u"activesync", mail.entryId, At(2026, 12, 22, 9, 1));
  std::string shown;
  Run([&](KeyDriver& keys) {
    shown = Parse(keys.Dump()).texts[viewer::kAccountField];
    keys.Press("back");
  });
  EXPECT_EQ(shown, "activesync");
}

// The address property exists but is empty, which must count as no address. The empty subject
// stays empty and gets no substitute text.
TEST_F(NotificationDialogTest, ASenderWithoutAddressShowsTheName) {
  auto mail = AddMail(u"work", u"", u"Ann Smith", u"", At(2026, 12, 22, 9, 0));
  Record(u"work", mail.entryId, At(2026, 12, 22, 9, 1));
  Shown shown;
  Run([&](KeyDriver& keys) {
    shown = Parse(keys.Dump());
    keys.Press("back");
  });
  EXPECT_EQ(shown.texts[viewer::kSenderField], "Ann Smith");
  EXPECT_EQ(shown.texts[viewer::kSubjectField], "");
}

TEST_F(NotificationDialogTest, AGoneMessageShowsItsAccountOnlyAndNothingOfTheOneBefore) {
  auto shownFirst = AddMail(u"work", u"Still here", u"", u"a@example.com", At(2026, 12, 22, 9, 0));
  auto gone = AddMail(u"work", u"Deleted", u"", u"b@example.com", At(2026, 12, 22, 9, 5));
  // The deleted message was delivered later, at 9:05 against 9:00, but its notification arrived
  // earlier, at 9:01 against 9:06. The order follows the arrival, so the existing message shows
  // first and its texts are there to be cleared.
  Record(u"work", gone.entryId, At(2026, 12, 22, 9, 1));
  Record(u"work", shownFirst.entryId, At(2026, 12, 22, 9, 6));
  // Deleted only after recording, so the record keeps an entry id that no longer leads to a
  // message.
  ASSERT_TRUE(Stores().DeleteMessage(gone.id));
  std::vector<Shown> seen;
  Run([&](KeyDriver& keys) {
    seen.push_back(Parse(keys.Dump()));
    keys.Press("soft1");
    keys.Press("action");
    seen.push_back(Parse(keys.Dump()));
    keys.Press("soft2");  // Messaging: the message is gone, nothing happens
    seen.push_back(Parse(keys.Dump()));
    keys.Press("back");
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].texts[viewer::kSubjectField], "Still here");
  EXPECT_EQ(seen[1].texts[viewer::kAccountField], "work");
  EXPECT_EQ(seen[1].texts[viewer::kSubjectField], "");
  EXPECT_EQ(seen[1].texts[viewer::kSenderField], "");
  EXPECT_EQ(seen[1].texts[viewer::kTimeField], "");
  EXPECT_EQ(seen[2].texts[viewer::kAccountField], "work");
  EXPECT_TRUE(temp.Events("MailSwitchToFolder").empty());
  // Only the ignored record is gone; pressing Messaging without a folder to open did not dismiss
  // the other.
  EXPECT_EQ(PendingCount(), 1u);
}

TEST_F(NotificationDialogTest, MessagingOpensTheFolderAndDismissesEveryNotification) {
  auto mail = AddMail(u"work", u"Open me", u"", u"a@example.com", At(2026, 12, 22, 9, 0));
  auto other = AddMail(u"ActiveSync", u"Other", u"", u"b@example.com", At(2026, 12, 22, 8, 0));
  // The older notification belongs to a different account, so the folder opened shows that the
  // displayed message decides.
  Record(u"ActiveSync", other.entryId, At(2026, 12, 22, 8, 1));
  Record(u"work", mail.entryId, At(2026, 12, 22, 9, 1));
  EXPECT_EQ(Run([&](KeyDriver& keys) { keys.Press("soft2"); }), IDCANCEL);
  auto switched = temp.Events("MailSwitchToFolder");
  ASSERT_EQ(switched.size(), 1u);
  std::string inbox;
  // The event holds the folder's entry id as hex text, so the expected id is written out with two
  // digits for each byte.
  for (std::uint8_t byte : Folder(u"work", FolderRole::Inbox).entryId) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    inbox += pair;
  }
  std::string folder = switched[0]["folder"];
  // The comparison ignores the case of the hex digits, and passing both end iterators makes a
  // difference in length fail too.
  EXPECT_TRUE(std::equal(folder.begin(), folder.end(), inbox.begin(), inbox.end(),
                         [](char a, char b) { return std::toupper(a) == std::toupper(b); }))
      << folder << " / " << inbox;
  EXPECT_EQ(PendingCount(), 0u);
}

TEST_F(NotificationDialogTest, AStoreThatCannotBeOpenedShowsAnEmptyViewThatIgnoreCloses) {
  // Replaces the volume file with plain text, so there is no database to open.
  std::ofstream(*temp.Root().ToHostPath(u"\\CVNotifications.vol"), std::ios::binary)
      << "not a volume";
  Shown shown;
  EXPECT_EQ(Run([&](KeyDriver& keys) {
              shown = Parse(keys.Dump());
              // With nothing to show there is no pop-up, and the key closes the dialog at once.
              keys.Press("soft1");
            }),
            IDCANCEL);
  EXPECT_EQ(shown.texts[viewer::kAccountField], "");
  EXPECT_EQ(shown.softKeys, "\"Ignore\" \"Messaging\"");
}

// A messaging library whose logon fails.
class NoLogon final : public test::ProxyMessaging {
 public:
  using ProxyMessaging::ProxyMessaging;
  // The session is set to null along with the error, so a caller never sees an uninitialised
  // pointer.
  HRESULT MAPILogonEx(ULONG_PTR, LPWSTR, LPWSTR, FLAGS, IMAPISession** session) override {
    if (session != nullptr) *session = nullptr;
    return E_FAIL;
  }
};

TEST_F(NotificationDialogTest, WithoutALogonOnlyTheAccountShowsAndMessagingDoesNothing) {
  auto mail = AddMail(u"work", u"Hidden", u"", u"a@example.com", At(2026, 12, 22, 9, 0));
  Record(u"work", mail.entryId, At(2026, 12, 22, 9, 1));
  NoLogon failing(Library());
  // A copy of the platform is changed, so only this dialog gets the failing library. The library
  // is declared before the dialog and therefore outlives it.
  Platform platform = device->GetPlatform();
  platform.messaging = &failing;
  NotificationDialog dialog(platform, kModule);
  Shown shown;
  {
    // The driver is set up by hand because Run would build its dialog on the device's own
    // platform. The surrounding block destroys the driver before the checks read what it captured.
    KeyDriver user(device->Windows(), device->Queues(), [&](KeyDriver& keys) {
      if (!keys.WaitForWindow(names::kViewerCaption)) return;
      // Pressed before the dump, so the dump also proves that the dialog stayed open.
      keys.Press("soft2");
      shown = Parse(keys.Dump());
      keys.Press("back");
    });
    dialog.DoModal(viewer::kNotificationDialog, nullptr);
  }
  EXPECT_EQ(shown.texts[viewer::kAccountField], "work");
  EXPECT_EQ(shown.texts[viewer::kSubjectField], "");
  EXPECT_TRUE(temp.Events("MailSwitchToFolder").empty());
}

TEST_F(NotificationDialogTest, ASecondStartBringsTheFirstForwardAndEnds) {
  auto mail = AddMail(u"work", u"Once", u"", u"a@example.com", At(2026, 12, 22, 9, 0));
  Record(u"work", mail.entryId, At(2026, 12, 22, 9, 1));
  const Platform& platform = device->GetPlatform();
  bool secondEnded = false;
  HWND foreground = nullptr;
  KeyDriver user(device->Windows(), device->Queues(), [&](KeyDriver& keys) {
    if (!keys.WaitForWindow(names::kViewerCaption)) return;
    std::thread second([&] {
      viewer::RunViewer(platform, kModule);
      secondEnded = true;
    });
    // The second start is joined before Back is pressed, so it has to end while the first viewer
    // is still open.
    second.join();
    foreground = keys.Foreground();
    keys.Press("back");
  });
  // The first viewer runs on this thread and returns only after the script's Back.
  EXPECT_EQ(viewer::RunViewer(platform, kModule), 0);
  EXPECT_TRUE(secondEnded);
  ASSERT_NE(foreground, nullptr);
}

}  // namespace
}  // namespace corv::test
