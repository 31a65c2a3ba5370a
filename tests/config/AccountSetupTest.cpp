// The main dialog's account page on a device's real message stores and settings
// file: which accounts are listed, how the settings file's accounts pair with the
// stores, how edits are held while the user spins between accounts, and what reaches
// the file.
#include <gtest/gtest.h>

#include "config/ConfigResources.h"
#include "device/system/messaging/DeviceMessaging.h"
#include "device/system/messaging/SqliteMessageStores.h"
#include "support/ConfigFixture.h"
#include "text/Utf.h"

namespace corv::test {
namespace {

using namespace corv::config;

// What the account page shows: the account, its mode and its two filters.
struct Page {
  std::string account;
  std::string mode;
  std::string sender;
  std::string body;
  friend bool operator==(const Page&, const Page&) = default;
};

std::ostream& operator<<(std::ostream& out, const Page& page) {
  return out << "{" << page.account << " | " << page.mode << " | " << page.sender << " | "
             << page.body << "}";
}

Page Shown(KeyDriver& keys) {
  DumpView view = ParseDump(keys.Dump());
  return {view.Text(kAccountList), view.Text(kModeList), view.Text(kSenderField),
          view.Text(kBodyField)};
}

// Every account the spinner reaches, starting with the one shown, until it wraps.
std::vector<Page> SpinThroughAccounts(KeyDriver& keys) {
  std::vector<Page> pages = {Shown(keys)};
  while (true) {
    keys.Press("right");
    Page next = Shown(keys);
    if (next.account == pages.front().account) return pages;
    pages.push_back(next);
    if (pages.size() > 10) return pages;
  }
}

class AccountSetupTest : public ConfigFixture {
 protected:
  void AddStore(const std::u16string& name, device::StoreKind kind = device::StoreKind::Account) {
    auto stores = device->Messaging().Stores();
    ASSERT_TRUE(stores);
    ASSERT_TRUE((*stores)->EnsureStore(name, kind));
  }
  void WriteSettings(const std::string& accounts) {
    PutFile(u"\\Program Files\\Corvane\\Corvane.xml",
            "<corvane-settings>" + accounts + "</corvane-settings>");
  }
  // Start saves the accounts; the recorder stands in for the service.
  INT_PTR EditAndStart(const std::function<void(KeyDriver&)>& edits) {
    return RunMainDialog([&](KeyDriver& keys) {
      edits(keys);
      keys.Press("soft1");
    });
  }
};

TEST_F(AccountSetupTest, WithoutAFileEveryAccountStoreIsListedUnmonitoredWithTheAtPrefilled) {
  // The device's own stores are never listed, in whatever letter case.
  AddStore(u".Default");
  AddStore(u"activesync");
  AddStore(u"sms");
  std::vector<Page> pages;
  std::vector<AccountEntry> entries;
  EXPECT_EQ(RunMainDialog(
                [&](KeyDriver& keys) {
                  pages = SpinThroughAccounts(keys);
                  keys.Press("back");
                },
                &entries),
            IDCANCEL);
  EXPECT_EQ(pages, (std::vector<Page>{{"Home", "Do not monitor this account", "@", ""},
                                      {"work", "Do not monitor this account", "@", ""}}));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(ToUtf8(entries[0].name), "work") << "the stores table's order";
  EXPECT_TRUE(entries[0].storeId.has_value());
  EXPECT_FALSE(SettingsFile()) << "Back writes nothing";
}

TEST_F(AccountSetupTest, FileAccountsPairWithStoresByExactNameAndTheFirstOfTwins) {
  WriteSettings(
      "<account autoreceive=\"1\" "
      "autosend=\"1\"><name>work</name><sender>@example.com</sender><body>New mail</body></account>"
      "<account autoreceive=\"1\" autosend=\"0\"><name>Gone</name><sender>gone</sender></account>"
      "<account autoreceive=\"1\" autosend=\"0\"><name>home</name><sender>case</sender></account>"
      "<account autoreceive=\"0\" autosend=\"1\"><name>work</name><sender>twin</sender></account>"
      "<account autoreceive=\"1\" autosend=\"1\"><sender>nameless</sender></account>");
  std::vector<Page> pages;
  std::vector<AccountEntry> entries;
  EditAndStart([&](KeyDriver& keys) { pages = SpinThroughAccounts(keys); });
  // "home" differs from the store "Home" in case only: the store is a new account.
  EXPECT_EQ(pages, (std::vector<Page>{
                       {"Home", "Do not monitor this account", "@", ""},
                       {"work", "Auto Send and Auto Receive", "@example.com", "New mail"}}));
  // Gone, home and the twin are neither listed nor written back, nor is Home, which
  // is not monitored.
  EXPECT_EQ(SettingsFile(),
            "<corvane-settings><account autoreceive=\"1\" autosend=\"1\"><name>work</name>"
            "<sender>@example.com</sender><body>New mail</body></account></corvane-settings>");
}

TEST_F(AccountSetupTest, EditsAreKeptWhileSpinningAndSavedByStart) {
  // Shown first: "Home"; the spinner then moves to "work" and back.
  EditAndStart([&](KeyDriver& keys) {
    keys.Press("down");  // the mode spinner
    keys.Press("left");  // wraps to "Auto Send and Auto Receive"
    keys.Press("down");  // the sender field, holding the "@"
    keys.Press("text:alerts.example.com");
    keys.Press("down");
    keys.Press("text:You have mail & more");
    for (int i = 0; i < 3; ++i) keys.Press("up");
    keys.Press("right");  // "work"
    EXPECT_EQ(Shown(keys), (Page{"work", "Do not monitor this account", "@", ""}));
    keys.Press("right");  // "Home" again
    EXPECT_EQ(Shown(keys), (Page{"Home", "Auto Send and Auto Receive", "@alerts.example.com",
                                 "You have mail & more"}));
  });
  EXPECT_EQ(SettingsFile(),
            "<corvane-settings><account autoreceive=\"1\" autosend=\"1\"><name>Home</name>"
            "<sender>@alerts.example.com</sender><body>You have mail &amp; more</body></account>"
            "</corvane-settings>");
}

TEST_F(AccountSetupTest, FiltersThatBeginWithAPercentSignAreShownAndSavedAsTheyAre) {
  // "Home" is shown when the program starts, "work" only after a spin.
  const std::string longFilter = "%w%z" + std::string(300, 'x');
  const std::string saved =
      "<corvane-settings><account autoreceive=\"1\" autosend=\"0\"><name>Home</name>"
      "<sender>%bfoo</sender><body>" +
      longFilter +
      "</body></account>"
      "<account autoreceive=\"1\" autosend=\"0\"><name>work</name><sender>%w%zbar</sender>"
      "</account></corvane-settings>";
  PutFile(u"\\Program Files\\Corvane\\Corvane.xml", saved);
  std::vector<Page> pages;
  EditAndStart([&](KeyDriver& keys) { pages = SpinThroughAccounts(keys); });
  EXPECT_EQ(pages, (std::vector<Page>{{"Home", "Auto Receive", "%bfoo", longFilter},
                                      {"work", "Auto Receive", "%w%zbar", ""}}));
  EXPECT_EQ(SettingsFile(), saved);
}

TEST_F(AccountSetupTest, BackLosesTheEditsOfTheRun) {
  WriteSettings(
      "<account autoreceive=\"1\" autosend=\"0\"><name>work</name><sender>old</sender></account>");
  std::string before = *SettingsFile();
  RunMainDialog([&](KeyDriver& keys) {
    keys.Press("right");  // "work"
    keys.Press("down");
    keys.Press("right");  // "Auto Send"
    keys.Press("up");
    keys.Press("right");  // back to "Home": the edit reaches its entry
    keys.Press("back");
  });
  EXPECT_EQ(SettingsFile(), before);
}

TEST_F(AccountSetupTest, AccountSetBackToUnmonitoredLosesItsFilters) {
  WriteSettings(
      "<account autoreceive=\"1\" autosend=\"0\"><name>work</name><sender>keep</sender></account>");
  EditAndStart([&](KeyDriver& keys) {
    keys.Press("right");  // "work", "Auto Receive"
    keys.Press("down");
    keys.Press("left");  // "Do not monitor this account"
  });
  EXPECT_EQ(SettingsFile(), "<corvane-settings></corvane-settings>");
  std::vector<Page> pages;
  RunMainDialog([&](KeyDriver& keys) {
    pages = SpinThroughAccounts(keys);
    keys.Press("back");
  });
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1], (Page{"work", "Do not monitor this account", "@", ""}));
}

TEST_F(AccountSetupTest, EmptyFiltersAreSavedAsNoneAndTheAtComesBackWhenShown) {
  EditAndStart([&](KeyDriver& keys) {
    keys.Press("down");
    keys.Press("right");  // "Auto Receive" for "Home"
    keys.Press("down");
    keys.Press("back");  // erases the "@"
    EXPECT_EQ(Shown(keys).sender, "");
    keys.Press("up");
    keys.Press("up");
  });
  EXPECT_EQ(
      SettingsFile(),
      "<corvane-settings><account autoreceive=\"1\" autosend=\"0\"><name>Home</name></account>"
      "</corvane-settings>");
  Page first;
  RunMainDialog([&](KeyDriver& keys) {
    first = Shown(keys);
    keys.Press("back");
  });
  EXPECT_EQ(first, (Page{"Home", "Auto Receive", "@", ""}));
}

TEST_F(AccountSetupTest, TheAtIsFilledInWheneverAShownAccountHasBothFiltersEmpty) {
  WriteSettings(
      "<account autoreceive=\"1\" autosend=\"0\"><name>work</name><body>only a "
      "body</body></account>");
  std::vector<Page> seen;
  RunMainDialog([&](KeyDriver& keys) {
    seen.push_back(Shown(keys));  // "Home": both empty
    keys.Press("right");
    seen.push_back(Shown(keys));  // "work": a body, so no "@"
    keys.Press("down");
    keys.Press("down");
    keys.Press("down");
    keys.Press("back");  // erase the body, character by character
    for (int i = 0; i < 10; ++i) keys.Press("back");
    keys.Press("up");
    keys.Press("up");
    keys.Press("right");  // any mode change tests the fields again
    seen.push_back(Shown(keys));
    for (int i = 0; i < 5; ++i) keys.Press("up");
    keys.Press("back");
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (Page{"Home", "Do not monitor this account", "@", ""}));
  EXPECT_EQ(seen[1], (Page{"work", "Auto Receive", "", "only a body"}));
  EXPECT_EQ(seen[2], (Page{"work", "Auto Send", "@", ""}));
}

class NoAccountTest : public ConfigFixture {
 protected:
  NoAccountTest() : ConfigFixture({}) {}
};

TEST_F(NoAccountTest, ThePlaceholderShowsNothingAndIsNeverPrefilled) {
  Page shown;
  Page afterModeChange;
  RunMainDialog([&](KeyDriver& keys) {
    shown = Shown(keys);
    keys.Press("down");
    keys.Press("right");  // a mode chosen for the placeholder goes nowhere
    afterModeChange = Shown(keys);
    keys.Press("soft1");
  });
  EXPECT_EQ(shown, (Page{"(No e-mail account defined)", "", "", ""}));
  EXPECT_EQ(afterModeChange,
            (Page{"(No e-mail account defined)", "Do not monitor this account", "", ""}));
  EXPECT_EQ(SettingsFile(), "<corvane-settings></corvane-settings>");
}

}  // namespace
}  // namespace corv::test
