// The viewer as the phone runs it: Corvane installed on a running device with
// `corvdevice install`, new mail announced by SMS or fetched by a send/receive, the
// service in the device host recording it and starting "\Program Files\Corvane\CorvN.exe",
// and the viewer's own process showing it, read with `corvdevice screen` and driven
// with `corvdevice key` as a user at the phone would.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "base/SystemNames.h"
#include "device/system/messaging/EntryId.h"
#include "device/system/peers/WindowRegistry.h"
#include "device/system/screen/Screen.h"
#include "device/system/screen/ScreenLook.h"
#include "settings/SettingsFile.h"
#include "support/Corvdevice.h"
#include "support/DumpView.h"
#include "support/MessagingFixture.h"
#include "support/ScreenPixels.h"
#include "support/WindowFixture.h"
#include "viewer/ViewerResources.h"

namespace corv::test {
namespace {

namespace look = device::look;
namespace screen = device::screen;
using device::FolderRole;

constexpr const char* kSettingsKey = "HKCU\\Software\\Tessaline Corvane";
constexpr const char* kViewer = "\\Program Files\\Corvane\\CorvN.exe";
constexpr const char* kCaption = "Corvane Notification";

class ViewerOnDeviceTest : public MessagingFixture {
 protected:
  ViewerOnDeviceTest() : MessagingFixture({u"Work", u"Home"}) {}

  void SetUp() override {
    running.emplace(temp);
    Run({"install", "--from", CORVANE_BIN_DIR, "--reset", "no"});
    ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
    // Work's mail is announced by SMS; Home's comes with its own send/receive.
    SettingsFile(device->GetPlatform(), u"\\Program Files\\Corvane\\Corvane.exe")
        .WriteAccounts({{u"Work", u"alerts", u"new mail", Store(u"Work").object.entryId,
                         AccountMode::AutoReceive},
                        {u"Home", std::nullopt, std::nullopt, Store(u"Home").object.entryId,
                         AccountMode::AutoReceive}});
    Run({"reg", "set", kSettingsKey, "ShowNotification", "--dword", "7"});
    Run({"reg", "set", kSettingsKey, "Disable", "--dword", "0"});
  }

  ProgramRun Run(const std::vector<std::string>& arguments) {
    ProgramRun result = Corvdevice(temp, arguments);
    EXPECT_EQ(result.exitCode, 0) << arguments[0] << ": " << result.err;
    return result;
  }

  // A message waits on the account's server and a send/receive fetches it.
  void NewMail(const std::string& account, const std::string& from, const std::string& subject) {
    Run({"mail", "arrive", account, "--from", from, "--subject", subject});
    Run({"mail", "sync", account});
  }

  // The viewer's window as `screen --title` dumps it, once it satisfies shows; the
  // last dump seen otherwise, with a failure.
  DumpView WaitForViewer(const std::function<bool(const DumpView&)>& shows,
                         const std::string& what) {
    std::string dump;
    bool shown = WaitUntil(
        [&] {
          ProgramRun seen = Corvdevice(temp, {"screen", "--title", kCaption});
          dump = seen.exitCode == 0 ? seen.out : seen.err;
          return seen.exitCode == 0 && shows(ParseDump(seen.out));
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(shown) << "the viewer never showed " << what << "; last seen:\n" << dump;
    return ParseDump(dump);
  }
  DumpView WaitForSubject(const std::string& subject) {
    return WaitForViewer(
        [&](const DumpView& view) { return view.Text(viewer::kSubjectField) == subject; },
        "the subject \"" + subject + "\"");
  }
  // Waits until no window of the viewer is there.
  bool WaitForViewerGone() {
    return WaitUntil(
        [&] {
          return Corvdevice(temp, {"screen", "--title", kCaption}).exitCode == 1;
        },
        std::chrono::seconds(20));
  }
  // The number of records pending in the notification database.
  std::string Pending() {
    std::string listed = Run({"cedb", "\\CVNotifications.vol"}).out;
    std::smatch found;
    return std::regex_search(listed, found, std::regex(", (\\d+) records")) ? found[1].str()
                                                                            : listed;
  }
  std::size_t ViewerStarts() {
    std::size_t starts = 0;
    for (const JournalEntry& event : temp.Events("ProcessStart"))
      starts += event["path"] == kViewer;
    return starts;
  }
  // How many windows of the device's processes bear the viewer's caption.
  std::size_t ViewerWindows() {
    std::size_t count = 0;
    for (const device::RegisteredProcess& process : device::ReadWindowRegistry(temp.Root())) {
      for (const device::TopLevelWindow& window : process.windows) {
        count += window.title == names::kViewerCaption;
      }
    }
    return count;
  }

  // The delivery time of the newest message of the account's inbox, as the viewer
  // shows it in the device's default locale (en-US): "12/22/26 2:05 PM".
  std::string ShownDeliveryTime(const std::string& account) {
    // `mail list` gives it last on each line, in device time, the newest message last.
    std::string listed = Run({"mail", "list", account}).out;
    static const std::regex time("\\t(\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):\\d\\d\\n$");
    std::smatch found;
    if (!std::regex_search(listed, found, time)) {
      ADD_FAILURE() << "no delivery time in:\n" << listed;
      return {};
    }
    int hour = std::stoi(found[4]);
    return std::to_string(std::stoi(found[2])) + "/" + std::to_string(std::stoi(found[3])) + "/" +
           found[1].str().substr(2) + " " + std::to_string(hour % 12 == 0 ? 12 : hour % 12) + ":" +
           found[5].str() + (hour < 12 ? " AM" : " PM");
  }

  device::ScreenImage Png() {
    std::filesystem::path file = temp.Path() / "viewer.png";
    Run({"screen", "--title", kCaption, "--png", file.string()});
    Result<device::ScreenImage> image = ReadPngFile(file);
    EXPECT_TRUE(image) << image.ErrorMessage();
    return image ? *image : device::ScreenImage{};
  }

  std::optional<RunningDevice> running;
};

std::vector<std::string> IgnoreMenu() { return {"Ignore", "Ignore all"}; }

TEST_F(ViewerOnDeviceTest, AnnouncedMailShowsTheViewerAndMessagingOpensTheFolder) {
  Run({"mail", "arrive", "Work", "--from", "boss@work.example", "--subject", "Quarterly figures"});
  ProgramRun sms = Run({"sms", "alerts@mail.example", "You have new mail"});
  EXPECT_NE(sms.out.find("deleted"), std::string::npos) << sms.out;
  ASSERT_TRUE(temp.WaitForJournal([](const std::vector<JournalEntry>& journal) {
    for (const JournalEntry& event : journal) {
      if (event["event"] == "ProcessStart" && event["path"] == kViewer) return true;
    }
    return false;
  })) << "the service never started the viewer";

  DumpView first = WaitForSubject("Quarterly figures");
  EXPECT_EQ(first.title, kCaption);
  EXPECT_EQ(first.Text(viewer::kAccountField), "Work");
  EXPECT_EQ(first.Text(viewer::kTimeField), ShownDeliveryTime("Work"));
  EXPECT_EQ(first.Text(viewer::kSenderField), "boss@work.example");
  EXPECT_EQ(first.leftSoftKey, "Ignore");
  EXPECT_EQ(first.rightSoftKey, "Messaging");
  EXPECT_TRUE(first.menus.empty());

  // Home's mail arrives while the viewer shows Work's: the service's record reaches
  // the viewer's process, which shows the newer one and offers the pop-up.
  NewMail("Home", "ann@home.example", "Lunch");
  DumpView second = WaitForSubject("Lunch");
  EXPECT_EQ(second.Text(viewer::kAccountField), "Home");
  EXPECT_EQ(second.Text(viewer::kSenderField), "ann@home.example");
  EXPECT_EQ(ViewerStarts(), 2u) << "the service started the viewer for each message";
  EXPECT_EQ(ViewerWindows(), 1u) << "the second start ended at once";
  Run({"key", "soft1"});
  DumpView popup =
      WaitForViewer([](const DumpView& view) { return !view.menus.empty(); }, "the pop-up menu");
  ASSERT_EQ(popup.menus.size(), 1u);
  EXPECT_EQ(popup.menus[0].items, IgnoreMenu());
  EXPECT_EQ(popup.menus[0].selected, 1);
  // Back closes the pop-up and leaves the viewer as it was.
  Run({"key", "back"});
  DumpView closed =
      WaitForViewer([](const DumpView& view) { return view.menus.empty(); }, "the pop-up closed");
  EXPECT_EQ(closed.Text(viewer::kSubjectField), "Lunch");
  EXPECT_EQ(Pending(), "2");

  // Messaging switches to the folder of Home's message and dismisses both.
  Run({"key", "soft2"});
  ASSERT_TRUE(temp.WaitForEvents("MailSwitchToFolder", 1));
  EXPECT_TRUE(WaitForViewerGone()) << "the viewer did not end";
  EXPECT_EQ(temp.Events("MailSwitchToFolder")[0]["folder"],
            device::HexText(Folder(u"Home", FolderRole::Inbox).entryId));
  EXPECT_EQ(Pending(), "0");
}

TEST_F(ViewerOnDeviceTest, IgnoreShowsTheOlderAndIgnoreAllEndsTheViewer) {
  const char* subjects[] = {"One", "Two", "Three"};
  for (const char* subject : subjects) {
    NewMail("Home", "ann@home.example", subject);
    WaitForSubject(subject);
  }
  EXPECT_EQ(Pending(), "3");
  // "Ignore" from the pop-up: the record shown goes, the next older one shows, and
  // with two left the pop-up stays.
  Run({"key", "soft1", "action"});
  WaitForSubject("Two");
  Run({"key", "soft1"});
  DumpView popup =
      WaitForViewer([](const DumpView& view) { return !view.menus.empty(); }, "the pop-up menu");
  ASSERT_EQ(popup.menus.size(), 1u);
  EXPECT_EQ(popup.menus[0].items, IgnoreMenu());
  EXPECT_EQ(Pending(), "2");
  // "Ignore all", the second item.
  Run({"key", "down", "action"});
  EXPECT_TRUE(WaitForViewerGone()) << "the viewer did not end";
  EXPECT_EQ(Pending(), "0");
  EXPECT_TRUE(temp.Events("MailSwitchToFolder").empty());
}

TEST_F(ViewerOnDeviceTest, BackLeavesTheNotificationsForTheNextStart) {
  NewMail("Home", "ann@home.example", "Keep me");
  WaitForSubject("Keep me");
  Run({"key", "back"});
  EXPECT_TRUE(WaitForViewerGone()) << "Back did not end the viewer";
  EXPECT_EQ(Pending(), "1");

  // Started again, it shows the pending one; with one left, the left soft key is
  // "Ignore" itself, and ignoring the last one ends it.
  Run({"run", kViewer});
  DumpView again = WaitForSubject("Keep me");
  EXPECT_EQ(again.Text(viewer::kAccountField), "Home");
  Run({"key", "soft1"});
  EXPECT_TRUE(WaitForViewerGone()) << "ignoring the last notification did not end the viewer";
  EXPECT_EQ(Pending(), "0");
}

TEST_F(ViewerOnDeviceTest, ASecondStartBringsTheRunningViewerForwardAndEnds) {
  NewMail("Home", "ann@home.example", "Once");
  WaitForSubject("Once");
  // Another program comes in front of the viewer.
  InstallOnDevice(temp, "corv_sample_program", u"\\Sample.exe");
  Run({"run", "\\Sample.exe"});
  auto inFront = [&](const std::string& title) {
    return WaitUntil([&] { return ParseDump(Corvdevice(temp, {"screen"}).out).title == title; },
                     std::chrono::seconds(20));
  };
  ASSERT_TRUE(inFront("Sample"));

  ProgramRun second = Corvdevice(temp, {"run", "--wait", kViewer});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_TRUE(inFront(kCaption)) << "the running viewer did not come forward";
  EXPECT_EQ(ViewerWindows(), 1u);
  EXPECT_EQ(ViewerStarts(), 2u);
  // The running one goes on as before.
  Run({"key", "soft1"});
  EXPECT_TRUE(WaitForViewerGone());
  EXPECT_EQ(Pending(), "0");
}

TEST_F(ViewerOnDeviceTest, StartsCloseTogetherMakeOneViewer) {
  NewMail("Home", "ann@home.example", "Together");
  WaitForSubject("Together");
  Run({"key", "back"});
  ASSERT_TRUE(WaitForViewerGone());
  // Several mails at once: the service starts the viewer again and again before the
  // first one's window is up. Each start but one hands over to that one and ends.
  constexpr int kStarts = 3;
  std::atomic<int> ended = 0;
  std::vector<std::thread> starts;
  for (int start = 0; start < kStarts; ++start) {
    starts.emplace_back([&] {
      Corvdevice(temp, {"run", "--wait", kViewer});
      ++ended;
    });
  }
  bool handedOver = WaitUntil([&] { return ended == kStarts - 1; }, std::chrono::seconds(30));
  EXPECT_TRUE(handedOver) << ended << " of " << kStarts << " starts ended";
  EXPECT_EQ(ViewerWindows(), 1u);
  DumpView shown = WaitForSubject("Together");
  // "Ignore" ends the one viewer, and no other one is left showing the notification.
  Run({"key", "soft1"});
  EXPECT_TRUE(WaitForViewerGone()) << "a viewer is left";
  EXPECT_EQ(Pending(), "0");
  // Whatever went wrong, every viewer is ended before the starts are waited for.
  for (int back = 0; back < kStarts && ended < kStarts; ++back) {
    Run({"key", "back"});
    WaitUntil([&] { return ended == kStarts; }, std::chrono::seconds(5));
  }
  for (std::thread& start : starts) start.join();
  EXPECT_EQ(ViewerStarts(), 1u + kStarts);
}

TEST_F(ViewerOnDeviceTest, AViewerStartedBeforeTheFirstRecordShowsTheNextMail) {
  // Before the service's first record there is no notification database; after a
  // damaged volume there is not even the volume.
  std::filesystem::remove(temp.Path() / "fs" / "CVNotifications.vol");
  Run({"run", kViewer});
  WaitForViewer([](const DumpView& view) { return view.title == kCaption; }, "its window");
  // The service records the mail and starts the viewer, which hands over to the one
  // already there: that one opens the store again and shows it.
  NewMail("Home", "ann@home.example", "First of all");
  DumpView shown = WaitForSubject("First of all");
  EXPECT_EQ(shown.Text(viewer::kAccountField), "Home");
  EXPECT_EQ(ViewerWindows(), 1u);
  Run({"key", "soft1"});
  EXPECT_TRUE(WaitForViewerGone());
  EXPECT_EQ(Pending(), "0");

  // With still nothing to show, a viewer closes by itself when its timer comes.
  Run({"run", kViewer});
  WaitForViewer([](const DumpView& view) { return view.title == kCaption; }, "its window");
  EXPECT_TRUE(WaitForViewerGone()) << "the empty viewer stayed";
}

TEST_F(ViewerOnDeviceTest, APictureOfTheViewerShowsTheNotification) {
  NewMail("Home", "ann.smith@home.example", "Pictured");
  DumpView shown = WaitForSubject("Pictured");
  device::ScreenImage image = Png();
  ASSERT_EQ(image.width, screen::kWidth);
  ASSERT_EQ(image.height, screen::kHeight);

  // The title bar shows the caption in light letters.
  RECT titleBar{0, 0, screen::kWidth, screen::kTitleBarHeight};
  EXPECT_EQ(image.Colour(1, 1), look::kTitleBar);
  EXPECT_TRUE(BoundsOf(image, titleBar, IsLight)) << "the caption";
  // Every line of the notification is drawn, dark on the window, where the dump
  // places it; the sender's line is as long as the sender's address.
  for (int field :
       {viewer::kAccountLabel, viewer::kAccountField, viewer::kTimeField, viewer::kFromLabel,
        viewer::kSenderField, viewer::kSubjectLabel, viewer::kSubjectField}) {
    const DumpedControl& control = shown.controls[field];
    RECT area{control.x, control.y, control.x + control.width, control.y + control.height};
    EXPECT_TRUE(BoundsOf(image, area, IsInk)) << "nothing drawn for control " << field;
  }
  const DumpedControl& sender = shown.controls[viewer::kSenderField];
  const DumpedControl& account = shown.controls[viewer::kAccountField];
  std::optional<RECT> senderInk = BoundsOf(
      image, RECT{sender.x, sender.y, sender.x + sender.width, sender.y + sender.height}, IsInk);
  std::optional<RECT> accountInk = BoundsOf(
      image, RECT{account.x, account.y, account.x + account.width, account.y + account.height},
      IsInk);
  ASSERT_TRUE(senderInk && accountInk);
  EXPECT_GT(senderInk->right - senderInk->left, 3 * (accountInk->right - accountInk->left))
      << "\"ann.smith@home.example\" is drawn whole beside \"Home\"";
  // Below the subject the work area is empty.
  const DumpedControl& subject = shown.controls[viewer::kSubjectField];
  EXPECT_FALSE(BoundsOf(
      image, RECT{0, subject.y + subject.height + 2, screen::kWidth, screen::kSoftKeyBar.top},
      IsInk));
  // Both soft keys' labels on the dark bar.
  const RECT& bar = screen::kSoftKeyBar;
  EXPECT_GT(CountColour(image, bar, look::kSoftKeyBar), 240 * 10);
  EXPECT_TRUE(BoundsOf(image, RECT{0, bar.top, 120, bar.bottom}, IsLight)) << "\"Ignore\"";
  EXPECT_TRUE(BoundsOf(image, RECT{121, bar.top, 240, bar.bottom}, IsLight)) << "\"Messaging\"";

  // With a second notification the left soft key opens its menu above the bar at the
  // left, its first item highlighted.
  NewMail("Home", "bob@home.example", "Another");
  WaitForSubject("Another");
  Run({"key", "soft1"});
  WaitForViewer([](const DumpView& view) { return !view.menus.empty(); }, "the pop-up menu");
  device::ScreenImage opened = Png();
  std::optional<RECT> highlight =
      BoundsOf(opened, RECT{0, bar.top - 60, screen::kWidth, bar.top},
               [](std::uint32_t colour) { return colour == look::kHighlight; });
  ASSERT_TRUE(highlight) << "no menu drawn";
  EXPECT_LE(highlight->left, 2);
  EXPECT_LT(highlight->right, screen::kWidth / 2);
  std::optional<RECT> secondItem = BoundsOf(
      opened, RECT{highlight->left, highlight->bottom, highlight->right, bar.top - 1}, IsInk);
  EXPECT_TRUE(secondItem) << "\"Ignore all\"";
  EXPECT_EQ(ParseDump(Run({"screen", "--title", kCaption}).out).Text(viewer::kSubjectField),
            "Another");
}

}  // namespace
}  // namespace corv::test
