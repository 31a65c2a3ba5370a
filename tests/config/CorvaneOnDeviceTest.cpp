// The configuration program as the phone runs it: Corvane installed with `corvdevice
// install` on a running device with the e-mail accounts "Work" and "Home", started
// with `corvdevice run` and driven only with `corvdevice key`. The road of a user who
// sets up an account and the options and starts the system, Stop & Exit with its
// question, a second start from another process, and the pictures of the three
// dialogs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "config/ConfigResources.h"
#include "device/system/process/DeviceProcesses.h"
#include "device/system/screen/Screen.h"
#include "device/system/screen/ScreenImage.h"
#include "device/system/screen/ScreenLook.h"
#include "support/Corvdevice.h"
#include "support/DumpView.h"
#include "support/ScreenPixels.h"
#include "support/WindowFixture.h"

namespace corv::test {
namespace {

using namespace corv::config;
namespace look = device::look;
namespace screen = device::screen;

constexpr const char* kProgram = "\\Program Files\\Corvane\\Corvane.exe";
constexpr const char* kSettingsKey = "HKCU\\Software\\Tessaline Corvane";
constexpr const char* kMailSoundKey = "HKCU\\ControlPanel\\Sounds\\E-mail";
constexpr const char* kMainTitle = "Corvane Account Setup";
constexpr const char* kQuestion = "Do you really want to stop all Corvane activities?";
// The red of the status picture.
constexpr std::uint32_t kStatusRed = 0xFF0000;
// 23:00 to 06:30, as the road sets it.
constexpr DWORD kRoadSleepTime = 0x061E1700;

// A program of the device started with `corvdevice run --wait`; a program still
// running when the test ends is ended with the device's other programs, so that its
// run comes back.
class DeviceProgram {
 public:
  DeviceProgram(const TempDevice& temp, const std::string& path)
      : temp(temp), run(std::async(std::launch::async, [&temp, path] {
                          return Corvdevice(temp, {"run", "--wait", path});
                        }).share()) {}
  ~DeviceProgram() {
    if (run.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      device::EndDeviceProcesses(temp.Root(), std::chrono::seconds(1));
    }
    run.wait();
  }
  DeviceProgram(const DeviceProgram&) = delete;
  DeviceProgram& operator=(const DeviceProgram&) = delete;

  // The program's exit code once it has ended; none while it still runs at the limit.
  std::optional<int> WaitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    if (run.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return run.get().exitCode;
  }

 private:
  const TempDevice& temp;
  std::shared_future<ProgramRun> run;
};

class CorvaneOnDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    // Noon, outside the sleep window that the road sets.
    Run({"clock", "set", "2026-12-22 12:00"});
    running.emplace(temp);
    Run({"install", "--from", CORVANE_BIN_DIR, "--reset", "no"});
    ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1)) << "the installation starts the service";
    deviceMailSound = Value(kMailSoundKey, "Sound").value_or("");
    ASSERT_FALSE(deviceMailSound.empty());
  }

  ProgramRun Run(const std::vector<std::string>& arguments) {
    ProgramRun result = Corvdevice(temp, arguments);
    EXPECT_EQ(result.exitCode, 0) << arguments.front() << ": " << result.err;
    return result;
  }
  void Keys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), "key");
    Run(keys);
  }

  // Starts Corvane and waits for its main dialog.
  std::unique_ptr<DeviceProgram> StartCorvane() {
    auto program = std::make_unique<DeviceProgram>(temp, kProgram);
    WaitForScreen(kMainTitle);
    return program;
  }

  // The dump of the window in front, once its title is the one given.
  DumpView WaitForScreen(const std::string& title) {
    std::string dump;
    bool shown = WaitUntil(
        [&] {
          ProgramRun seen = Corvdevice(temp, {"screen"});
          dump = seen.out;
          return seen.exitCode == 0 && ParseDump(dump).title == title;
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(shown) << "the screen never showed \"" << title << "\"; it shows:\n" << dump;
    return ParseDump(dump);
  }
  bool NoWindowShown() {
    ProgramRun seen = Corvdevice(temp, {"screen"});
    return seen.exitCode == 1 && seen.err.find("no program shows a window") != std::string::npos;
  }

  // The phone's screen as it is now.
  device::ScreenImage Png(const std::string& name) {
    std::string file = (temp.Path() / (name + ".png")).string();
    ProgramRun written = Corvdevice(temp, {"screen", "--png", file});
    EXPECT_EQ(written.exitCode, 0) << written.err;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    Result<device::ScreenImage> image = device::DecodePng(bytes);
    EXPECT_TRUE(image) << name << ": " << image.ErrorMessage();
    if (!image) return device::ScreenImage{};
    EXPECT_EQ(image->width, screen::kWidth);
    EXPECT_EQ(image->height, screen::kHeight);
    return *image;
  }

  // A registry value as `corvdevice reg get` shows it; none when it is absent.
  std::optional<std::string> Value(const char* key, const char* name) {
    ProgramRun read = Corvdevice(temp, {"reg", "get", key, name});
    if (read.exitCode != 0) return std::nullopt;
    if (!read.out.empty() && read.out.back() == '\n') read.out.pop_back();
    return read.out;
  }
  std::string Listing(const char* key) { return Run({"reg", "list", key}).out; }

  std::optional<std::string> SettingsFile() const {
    std::ifstream in(*temp.Root().ToHostPath(u"\\Program Files\\Corvane\\Corvane.xml"),
                     std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // In order, the journal's starts of Corvane, the service's starts and stops, the
  // message boxes' answers and the sounds played.
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    for (const JournalEntry& entry : temp.Journal()) {
      std::string event = entry.value("event", "");
      if (event == "ProcessStart" && entry.value("path", "") == kProgram) {
        steps.push_back("Corvane");
      } else if (event == "ServiceStart" || event == "ServiceStop") {
        steps.push_back(event + " " + entry.value("device", ""));
      } else if (event == "MessageBox" && entry.value("process", "") == "Corvane.exe") {
        steps.push_back("MessageBox " + entry.value("caption", "") + " " +
                        entry.value("answer", ""));
      } else if (event == "PlaySound" && entry.value("process", "") == "Corvane.exe") {
        steps.push_back("PlaySound");
      }
    }
    return steps;
  }
  // The sound Corvane played last; none before it played one.
  std::optional<std::string> PlayedSound() const {
    std::optional<std::string> file;
    for (const JournalEntry& played : temp.Events("PlaySound")) {
      if (played.value("process", "") == "Corvane.exe") file = played.value("file", "");
    }
    return file;
  }

  // The user's road through the program, from its start to Start: the account
  // "Work" monitored both ways with both filters, and the sleep window, another
  // sound and all three alerts in the options.
  void SetUpWorkAndStart() {
    std::unique_ptr<DeviceProgram> corvane = StartCorvane();
    // The account spinner stands on "Home", sorted first; one step on is "Work".
    // Back erases the "@" prefilled for an account without filters.
    Keys({"right", "down", "left", "down", "back", "text:alerts", "down", "text:mail"});
    DumpView main = WaitForScreen(kMainTitle);
    EXPECT_EQ(main.Text(kAccountList), "Work");
    EXPECT_EQ(main.Text(kModeList), "Auto Send and Auto Receive");
    EXPECT_EQ(main.Text(kSenderField), "alerts");
    EXPECT_EQ(main.Text(kBodyField), "mail");

    Keys({"soft2", "text:2"});
    WaitForScreen("Options");
    // From takes two digits for the hour, then moves on to the minute.
    Keys({"action", "down", "text:2300", "down", "text:0630", "down", "down", "action", "down",
          "right"});
    DumpView options = WaitForScreen("Options");
    std::string sound = options.Text(kSoundList);
    EXPECT_NE(sound, "Notify.wav") << "the spinner moved on from the program's own sound";
    // The chosen sound plays once the spinner has rested for a second.
    EXPECT_TRUE(temp.WaitForEvents("PlaySound", 1));
    std::string played = PlayedSound().value_or("");
    EXPECT_TRUE(played.ends_with("\\" + sound)) << played;
    Keys({"down", "action", "down", "action"});
    options = WaitForScreen("Options");
    for (int box : {kSleepCheck, kPlaySoundCheck, kNotificationCheck, kVibrateCheck}) {
      EXPECT_TRUE(options.controls[box].Has("checked")) << box;
    }
    EXPECT_FALSE(options.controls[kAutoDownloadCheck].Has("checked"));
    EXPECT_EQ(options.Text(kSleepFromPicker), "From: 11:00 PM");
    EXPECT_EQ(options.Text(kSleepUntilPicker), "Until: 6:30 AM");
    Keys({"soft1"});
    WaitForScreen(kMainTitle);

    Keys({"soft1"});
    EXPECT_EQ(corvane->WaitForEnd(), 0) << "Start ends the program";
  }

  TempDevice temp{{u"Work", u"Home"}};
  std::optional<RunningDevice> running;
  // The device's own new-mail sound before Corvane changed it.
  std::string deviceMailSound;
};

TEST_F(CorvaneOnDeviceTest, TheRoadSavesTheAccountAndTheOptionsAndRestartsTheService) {
  SetUpWorkAndStart();
  EXPECT_TRUE(NoWindowShown());

  // "Home" was never monitored, so only "Work" is in the file.
  EXPECT_EQ(SettingsFile(),
            "<corvane-settings><account autoreceive=\"1\" autosend=\"1\"><name>Work</name>"
            "<sender>alerts</sender><body>mail</body></account></corvane-settings>");
  EXPECT_EQ(Value(kSettingsKey, "Disable"), "0");
  EXPECT_EQ(Value(kSettingsKey, "EnableSleep"), "1");
  EXPECT_EQ(Value(kSettingsKey, "SleepTime"), std::to_string(kRoadSleepTime));
  EXPECT_EQ(Value(kSettingsKey, "ShowNotification"), "7");
  EXPECT_EQ(Value(kSettingsKey, "AutoDownload"), "0");
  EXPECT_EQ(Value(kSettingsKey, "Sound"), PlayedSound());
  // The device's own new-mail sound is silenced, and kept to come back.
  EXPECT_EQ(Value(kMailSoundKey, "Sound"), "*None*");
  EXPECT_EQ(Value(kSettingsKey, "Soundbackup"), deviceMailSound);

  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 2));
  EXPECT_EQ(Steps(), (std::vector<std::string>{"ServiceStart CRV0:", "Corvane", "PlaySound",
                                               "ServiceStop CRV0:", "ServiceStart CRV0:"}));

  // The restarted system works from what was saved: "Work" sends at once, and an SMS
  // from its sender with its word in the body fetches its mail.
  Run({"mail", "send", "Work", "--to", "friend@home.example", "--subject", "Hello"});
  EXPECT_TRUE(temp.WaitForEvents("MailSent", 1)) << "the service sends Work's mail at once";
  ProgramRun sms = Run({"sms", "alerts@mail.example", "You have new mail"});
  EXPECT_NE(sms.out.find("deleted"), std::string::npos) << sms.out;
  EXPECT_EQ(temp.Events("SmsDeleted").size(), 1u);
}

TEST_F(CorvaneOnDeviceTest, StopAndExitAsksAndOnYesSavesStopsAndGivesTheSoundBack) {
  SetUpWorkAndStart();
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 2));
  std::optional<std::string> file = SettingsFile();
  std::string settings = Listing(kSettingsKey);
  std::string mailSound = Listing(kMailSoundKey);
  std::vector<std::string> steps = Steps();

  std::unique_ptr<DeviceProgram> corvane = StartCorvane();
  // An edit of this run: "Home" is now to receive.
  Keys({"down", "right"});
  EXPECT_EQ(WaitForScreen(kMainTitle).Text(kModeList), "Auto Receive");
  Keys({"soft2", "text:4"});
  DumpView question = WaitForScreen("Warning");
  EXPECT_EQ(question.Text(0xFFFF), kQuestion);
  EXPECT_EQ(question.leftSoftKey, "Yes");
  EXPECT_EQ(question.rightSoftKey, "No");

  // No: nothing is saved, stopped or written, and the dialog stays with its edit.
  Keys({"soft2"});
  EXPECT_EQ(WaitForScreen(kMainTitle).Text(kModeList), "Auto Receive");
  std::vector<JournalEntry> asked = temp.Events("MessageBox");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().value("caption", ""), "Warning");
  EXPECT_EQ(asked.back().value("text", ""), kQuestion);
  EXPECT_EQ(asked.back().value("answer", ""), "no");
  EXPECT_EQ(SettingsFile(), file);
  EXPECT_EQ(Listing(kSettingsKey), settings);
  EXPECT_EQ(Listing(kMailSoundKey), mailSound);
  steps.insert(steps.end(), {"Corvane", "MessageBox Warning no"});
  EXPECT_EQ(Steps(), steps);

  // Yes: the edit is saved, the service stopped, the system marked stopped and the
  // device's sound given back.
  Keys({"soft2", "text:4"});
  WaitForScreen("Warning");
  Keys({"soft1"});
  EXPECT_EQ(corvane->WaitForEnd(), 0);
  EXPECT_EQ(SettingsFile(),
            "<corvane-settings><account autoreceive=\"1\" autosend=\"1\"><name>Work</name>"
            "<sender>alerts</sender><body>mail</body></account><account autoreceive=\"1\" "
            "autosend=\"0\"><name>Home</name><sender>@</sender></account></corvane-settings>");
  EXPECT_EQ(Value(kSettingsKey, "Disable"), "1");
  EXPECT_EQ(Value(kMailSoundKey, "Sound"), deviceMailSound);
  EXPECT_EQ(Value(kSettingsKey, "Soundbackup"), std::nullopt);
  steps.insert(steps.end(), {"MessageBox Warning yes", "ServiceStop CRV0:"});
  EXPECT_EQ(Steps(), steps);
  // Stopped, the rule client lets the SMS through.
  ProgramRun sms = Run({"sms", "alerts@mail.example", "You have new mail"});
  EXPECT_NE(sms.out.find("delivered"), std::string::npos) << sms.out;

  // Started again, the program shows no status picture, and Stop & Exit ends it at
  // once, without asking.
  std::unique_ptr<DeviceProgram> again = StartCorvane();
  DumpView stopped = WaitForScreen(kMainTitle);
  EXPECT_TRUE(stopped.controls[kStatusPicture].Has("hidden"));
  EXPECT_EQ(CountColour(Png("stopped"), screen::kWorkArea, kStatusRed), 0);
  Keys({"soft2", "text:4"});
  EXPECT_EQ(again->WaitForEnd(), 0);
  steps.push_back("Corvane");
  EXPECT_EQ(Steps(), steps);
}

struct InFront {
  std::vector<std::string> opening;
  const char* title;
  std::vector<std::string> closing;
};

TEST_F(CorvaneOnDeviceTest, ASecondStartBringsTheRunningProgramForwardAndEnds) {
  InstallOnDevice(temp, "corv_sample_program", u"\\Sample.exe");
  std::unique_ptr<DeviceProgram> corvane = StartCorvane();
  // The running program comes forward with its most recent owned window: a dialog
  // or the message box over the main dialog.
  const InFront cases[] = {
      {{}, kMainTitle, {}},
      {{"soft2", "text:2"}, "Options", {"soft2"}},
      {{"soft2", "text:1"}, "About Corvane", {"soft1"}},
      {{"soft2", "text:4"}, "Warning", {"soft2"}},
  };
  std::vector<std::string> steps = Steps();
  std::vector<std::unique_ptr<DeviceProgram>> others;
  for (const InFront& each : cases) {
    if (!each.opening.empty()) Keys(each.opening);
    WaitForScreen(each.title);
    // Another program comes in front.
    others.push_back(std::make_unique<DeviceProgram>(temp, "\\Sample.exe"));
    WaitForScreen("Sample");

    DeviceProgram second(temp, kProgram);
    EXPECT_EQ(second.WaitForEnd(), 0) << "the second start ends by itself over " << each.title;
    DumpView front = ParseDump(Run({"screen"}).out);
    EXPECT_EQ(front.title, each.title);
    steps.push_back("Corvane");
    EXPECT_EQ(Steps(), steps);
    // The running program still takes the keys.
    if (!each.closing.empty()) Keys(each.closing);
    WaitForScreen(kMainTitle);
  }
  Keys({"back"});
  EXPECT_EQ(corvane->WaitForEnd(), 0);
  steps.push_back("MessageBox Warning no");
  EXPECT_EQ(Steps(), steps);
}

// Ink inside a control's frame, where its text is drawn.
bool HasInkInside(const device::ScreenImage& image, const DumpedControl& control) {
  RECT inner{control.x + look::kPadding, control.y + look::kPadding,
             control.x + control.width - look::kPadding,
             control.y + control.height - look::kPadding};
  return BoundsOf(image, inner, IsInk).has_value();
}

// The title bar in its colour with the caption in it, and the soft keys' labels.
void ExpectPhoneFrame(const device::ScreenImage& image, bool rightSoftKey, const char* what) {
  EXPECT_EQ(image.Colour(1, 1), look::kTitleBar) << what;
  EXPECT_TRUE(BoundsOf(image, RECT{0, 0, screen::kWidth, screen::kTitleBarHeight}, IsLight))
      << what << ": the caption";
  const RECT& bar = screen::kSoftKeyBar;
  EXPECT_TRUE(BoundsOf(image, RECT{0, bar.top, 120, bar.bottom}, IsLight))
      << what << ": the left soft key";
  EXPECT_EQ(BoundsOf(image, RECT{122, bar.top, 240, bar.bottom}, IsLight).has_value(), rightSoftKey)
      << what << ": the right soft key";
}

TEST_F(CorvaneOnDeviceTest, TheMainAboutAndOptionsDialogsOnThePhonesScreen) {
  std::unique_ptr<DeviceProgram> corvane = StartCorvane();
  DumpView main = WaitForScreen(kMainTitle);
  EXPECT_EQ(main.leftSoftKey, "Start");
  EXPECT_EQ(main.rightSoftKey, "Menu");
  EXPECT_EQ(main.Text(kAccountList), "Home");
  EXPECT_EQ(main.Text(kSenderField), "@");
  device::ScreenImage mainImage = Png("main");
  ExpectPhoneFrame(mainImage, true, "main dialog");
  EXPECT_TRUE(HasInkInside(mainImage, main.controls[kSenderField])) << "the \"@\"";
  // The red disc stands where the dump puts the picture, in the bottom-right corner
  // of the work area, one pixel from its edges.
  const DumpedControl& picture = main.controls[kStatusPicture];
  EXPECT_FALSE(picture.Has("hidden"));
  EXPECT_EQ(picture.x + picture.width, screen::kWorkArea.right - 1);
  EXPECT_EQ(picture.y + picture.height, screen::kWorkArea.bottom - 1);
  std::optional<RECT> disc = BoundsOf(mainImage, screen::kWorkArea,
                                      [](std::uint32_t colour) { return colour == kStatusRed; });
  ASSERT_TRUE(disc);
  EXPECT_EQ(disc->left, picture.x);
  EXPECT_EQ(disc->top, picture.y);
  EXPECT_EQ(disc->right, picture.x + picture.width);
  EXPECT_EQ(disc->bottom, picture.y + picture.height);
  EXPECT_GT(CountColour(mainImage, *disc, kStatusRed), 30);
  EXPECT_GT(CountColour(mainImage, *disc, 0xFFFFFF), 4) << "the white tick and corners";

  Keys({"soft2", "text:1"});
  DumpView about = WaitForScreen("About Corvane");
  EXPECT_EQ(about.leftSoftKey, "OK");
  EXPECT_EQ(about.rightSoftKey, "");
  EXPECT_EQ(about.Text(kProductText), "Corvane\nVersion 1.0");
  std::ifstream license(std::string(CORVANE_BIN_DIR) + "/License.txt", std::ios::binary);
  std::string licenseText{std::istreambuf_iterator<char>(license),
                          std::istreambuf_iterator<char>()};
  ASSERT_FALSE(licenseText.empty());
  EXPECT_EQ(about.Text(kLicenseField), licenseText);
  device::ScreenImage aboutImage = Png("about");
  ExpectPhoneFrame(aboutImage, false, "About dialog");
  EXPECT_TRUE(HasInkInside(aboutImage, about.controls[kLicenseField])) << "the licence";
  // The product's name and version stand in the middle of the screen.
  const DumpedControl& product = about.controls[kProductText];
  std::optional<RECT> name =
      BoundsOf(aboutImage, RECT{0, product.y, screen::kWidth, product.y + product.height}, IsInk);
  ASSERT_TRUE(name);
  EXPECT_LE(std::abs(name->left + name->right - screen::kWidth), 4)
      << "drawn from " << name->left << " to " << name->right;
  Keys({"soft1"});
  WaitForScreen(kMainTitle);

  Keys({"soft2", "text:2"});
  DumpView options = WaitForScreen("Options");
  EXPECT_EQ(options.leftSoftKey, "OK");
  EXPECT_EQ(options.rightSoftKey, "Cancel");
  EXPECT_EQ(options.Text(kSleepFromPicker), "From: 10:00 PM");
  EXPECT_EQ(options.Text(kSleepUntilPicker), "Until: 7:00 AM");
  EXPECT_EQ(options.Text(kSoundList), "Notify.wav") << "the program's own sound";
  device::ScreenImage optionsImage = Png("options");
  ExpectPhoneFrame(optionsImage, true, "Options dialog");
  // Without the sleep box the pickers and the sound list are greyed: no ink in them.
  for (int greyed : {kSleepFromPicker, kSleepUntilPicker, kSoundList}) {
    EXPECT_TRUE(options.controls[greyed].Has("disabled")) << greyed;
    EXPECT_FALSE(HasInkInside(optionsImage, options.controls[greyed])) << greyed;
  }
  Keys({"action"});
  DumpView ticked = WaitForScreen("Options");
  EXPECT_TRUE(ticked.controls[kSleepCheck].Has("checked"));
  device::ScreenImage tickedImage = Png("options-ticked");
  for (int picker : {kSleepFromPicker, kSleepUntilPicker}) {
    EXPECT_FALSE(ticked.controls[picker].Has("disabled")) << picker;
    EXPECT_TRUE(HasInkInside(tickedImage, ticked.controls[picker])) << picker;
  }
  EXPECT_FALSE(HasInkInside(tickedImage, ticked.controls[kSoundList]));

  // Cancel writes nothing; Back ends the program without saving.
  Keys({"soft2"});
  WaitForScreen(kMainTitle);
  Keys({"back"});
  EXPECT_EQ(corvane->WaitForEnd(), 0);
  EXPECT_EQ(Value(kSettingsKey, "EnableSleep"), std::nullopt);
  EXPECT_EQ(SettingsFile(), std::nullopt);
}

}  // namespace
}  // namespace corv::test
