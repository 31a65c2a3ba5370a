// The configuration program's shell on a device: its single instance, the main
// dialog's soft keys and status picture, the About dialog with the licence in its
// three forms, and the user guide.
#include <gtest/gtest.h>

#include <thread>

#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "config/AboutDialog.h"
#include "config/ConfigResources.h"
#include "config/Corvane.h"
#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/screen/ScreenLook.h"
#include "device/system/window/WindowSystem.h"
#include "platform/Files.h"
#include "platform/MessageQueue.h"
#include "settings/SettingsKey.h"
#include "support/ConfigFixture.h"
#include "support/ScreenPixels.h"
#include "support/proxy/ProxyFiles.h"

namespace corv::test {
namespace {

using namespace corv::config;

// Adds no members to ConfigFixture; the device, platform, temp folder and the RunMainDialog and
// PutFile helpers used below come from there.
class MainDialogTest : public ConfigFixture {};

TEST_F(MainDialogTest, SoftKeysAndTheStatusPictureInTheBottomRightCorner) {
  DumpView first;
  DumpView afterSize;
  // RunMainDialog returns the dialog's own result once the script has closed it, so each script
  // must end with a key that does so. Back gives IDCANCEL.
  EXPECT_EQ(RunMainDialog([&](KeyDriver& keys) {
              first = ParseDump(keys.Dump());
              // Another size change: the picture keeps its place, the layout leaves it.
              device->Queues().PostMessageW(keys.Foreground(), WM_SIZE, 0, MAKELPARAM(240, 268));
              afterSize = ParseDump(keys.Dump());
              keys.Press("back");
            }),
            IDCANCEL);
  EXPECT_EQ(first.leftSoftKey, "Start");
  EXPECT_EQ(first.rightSoftKey, "Menu");
  EXPECT_TRUE(first.controls[kAccountLabel].Has("bold"));
  EXPECT_EQ(first.Text(kAccountLabel), "E-mail account to monitor:");
  // Both dumps must give the same rectangle, x 231 and y 285. A layout that moved the picture
  // relative to where it already stood would pass on the first dump and fail on the second.
  for (const DumpView& view : {first, afterSize}) {
    const DumpedControl& picture = view.controls.at(kStatusPicture);
    // One pixel from the right and bottom edges of the 240 x 268 work area at y 26.
    EXPECT_EQ(picture.x, 240 - 8 - 1);
    EXPECT_EQ(picture.y, 26 + 268 - 8 - 1);
    EXPECT_EQ(picture.width, 8);
    EXPECT_EQ(picture.height, 8);
    EXPECT_FALSE(picture.Has("hidden"));
  }
}

TEST_F(MainDialogTest, TheStatusPictureShowsOnlyWhileTheSystemIsNotStopped) {
  struct Case {
    // Nothing means that this row writes no value and takes what is there already.
    std::optional<DWORD> disable;
    bool deleteKey;
    bool hidden;
  } cases[] = {{std::nullopt, false, false},
               {0, false, false},
               {1, false, true},
               {7, false, true},
               {1, true, false}};
  // The rows share one registry, so their order counts: the row without a value comes first, while
  // Disable is still absent. Further down it would read the number left by the row before. The
  // last row writes 1 and then deletes the whole key, which shows that a missing key counts as not
  // stopped.
  for (const Case& each : cases) {
    if (each.disable) SetSettingsDword(settings::kDisable, *each.disable);
    if (each.deleteKey) DeleteSettingsKey();
    bool hidden = false;
    RunMainDialog([&](KeyDriver& keys) {
      hidden = ParseDump(keys.Dump()).controls[kStatusPicture].Has("hidden");
      keys.Press("back");
    });
    // A row without a value prints as 4294967295 in the failure message, which sets it apart from
    // a stored 0.
    EXPECT_EQ(hidden, each.hidden)
        << "Disable " << each.disable.value_or(~0u) << " key deleted " << each.deleteKey;
  }
}

TEST_F(MainDialogTest, ASecondStartBringsTheRunningCopyForwardAndEnds) {
  bool secondEnded = false;
  std::u16string foreground;
  // The driver is set up before RunCorvane because that call blocks until the script has closed
  // the dialog. The strings and flags the script fills are therefore read after the call returns.
  KeyDriver user(device->Windows(), device->Queues(), [&](KeyDriver& keys) {
    if (!keys.WaitForWindow(names::kConfigurationCaption)) return;
    keys.Press("soft2");
    keys.Press("text:1");  // About, owned by the main dialog
    if (!keys.WaitForWindow(kAboutCaption)) return;
    // The second copy needs a thread of its own, as the first is still inside RunCorvane. Joining
    // it before the title is read means that its effect on the window order is complete. A second
    // copy that opened a dialog of its own would hold up the join, since no key is pressed
    // meanwhile.
    std::thread second([&] {
      RunCorvane(platform, Module(), kProgramPath);
      secondEnded = true;
    });
    second.join();
    // Zeroed, so that the title is an empty string if no text is fetched, and the comparison below
    // fails cleanly.
    char16_t title[64] = {};
    platform.windows->GetWindowTextW(keys.Foreground(), title, 64);
    foreground = title;
    // Two windows are open, About over the main dialog, so it takes two Backs before the first
    // RunCorvane can return.
    keys.Press("back");
    if (keys.WaitForWindow(names::kConfigurationCaption)) keys.Press("back");
  });
  EXPECT_EQ(RunCorvane(platform, Module(), kProgramPath), 0);
  EXPECT_TRUE(secondEnded);
  EXPECT_EQ(foreground, kAboutCaption) << "the most recent owned window comes forward";
}

TEST_F(MainDialogTest, WithTheLockHeldButNoWindowTheDialogRunsAnyway) {
  // Takes the instance's name without showing a window, and has to stay in scope until RunCorvane
  // has returned. A held lock alone must not be enough to end a start: there is no window to bring
  // forward, so the user would see nothing at all.
  NamedMutex held(*platform.kernel, names::kConfigurationInstanceMutex);
  bool shown = false;
  KeyDriver user(device->Windows(), device->Queues(), [&](KeyDriver& keys) {
    shown = keys.WaitForWindow(names::kConfigurationCaption);
    if (shown) keys.Press("back");
  });
  RunCorvane(platform, Module(), kProgramPath);
  EXPECT_TRUE(shown);
}

TEST_F(MainDialogTest, UserGuideOpensTheDocumentBesideTheProgramAndTheDialogStays) {
  PutFile(u"\\Program Files\\Corvane\\cv user guide.html", "<html></html>");
  std::string title;
  // The title is dumped after the guide was asked for and before Back, so it tells which window is
  // in front at that moment. Had the dialog closed or given way, the title would differ.
  RunMainDialog([&](KeyDriver& keys) {
    keys.Press("soft2");
    keys.Press("text:3");
    title = ParseDump(keys.Dump()).title;
    keys.Press("back");
  });
  auto opened = temp.Events("ShellExecute");
  // An assertion that ends the test, because the next line indexes the first event.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["file"], "\\Program Files\\Corvane\\cv user guide.html");
  EXPECT_EQ(title, "Corvane Account Setup");
}

TEST_F(MainDialogTest, AboutShowsTheProductAndClosesWithOkOrBack) {
  PutFile(u"\\Program Files\\Corvane\\License.txt", "Use it well.");
  std::vector<DumpView> seen;
  RunMainDialog([&](KeyDriver& keys) {
    // Two rounds in one run of the main dialog, one for each way to close About. Waiting for the
    // main dialog after each close keeps the next menu key from reaching an About dialog that is
    // still going away.
    for (const char* close : {"soft1", "back"}) {
      keys.Press("soft2");
      keys.Press("text:1");
      if (!keys.WaitForWindow(kAboutCaption)) return;
      seen.push_back(ParseDump(keys.Dump()));
      keys.Press(close);
      if (!keys.WaitForWindow(names::kConfigurationCaption)) return;
    }
    keys.Press("back");
  });
  // Two dumps mean that About opened again after OK had closed it; an early return in the script
  // leaves fewer. The contents are checked on the first dump alone.
  ASSERT_EQ(seen.size(), 2u);
  const DumpView& about = seen[0];
  EXPECT_EQ(about.Text(kProductText), "Corvane\nVersion 1.0");
  EXPECT_TRUE(about.controls.at(kProductText).Has("bold"));
  EXPECT_EQ(about.Text(kLicenseLabel), "License agreement:");
  EXPECT_EQ(about.Text(kLicenseField), "Use it well.");
  EXPECT_EQ(about.leftSoftKey, "OK");
  // With a single button there is nothing for the right soft key to show.
  EXPECT_EQ(about.rightSoftKey, "");
}

class LicenseTextTest : public ConfigFixture {
 protected:
  // The licence field as the About dialog shows it, with the file's bytes (none: no
  // file at all).
  std::string Shown(const std::optional<std::string>& file) {
    std::u16string path = u"\\Program Files\\Corvane\\License.txt";
    if (file) {
      PutFile(path, *file);
    } else {
      // Clears away the file a previous case may have left. Removing a file that does not exist is
      // no error here, it merely returns false.
      std::filesystem::remove(*temp.Root().ToHostPath(path));
    }
    // A new dialog for each call, made after the file is in place, so no text carries over from
    // the case before.
    AboutDialog about(platform, Module(), kProgramPath);
    std::string text;
    RunDialog(about, kAboutDialog, kAboutCaption, [&](KeyDriver& keys) {
      text = ParseDump(keys.Dump()).Text(kLicenseField);
      keys.Press("soft1");
    });
    return text;
  }
};

TEST_F(LicenseTextTest, UnicodeWithItsMarkAsItIsAnythingElseAsTheAnsiCodePage) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes inside the literals; a plain char pointer would end at the
  // first one. The marks stand in separate literals because a hex escape takes in every hex digit
  // after it, and the C of "Caf" is one. Expected texts are UTF-8: the bytes AC 20 are U+20AC,
  // shown as E2 82 AC, and the mark itself stays as EF BB BF. In the big-endian row FE and FF
  // become two ANSI characters and the zero byte after them ends the text.
  const struct {
    const char* what;
    std::optional<std::string> file;
    std::string shown;
  } cases[] = {
      {"UTF-16 with its mark, kept",
       "\xFF\xFE"
       "C\0a\0f\0\xE9\0 \0\xAC\x20"s,
       "\xEF\xBB\xBF"
       "Caf\xC3\xA9 \xE2\x82\xAC"},
      {"UTF-16 ends at its first zero character",
       "\xFF\xFE"
       "A\0\0\0B\0"s,
       "\xEF\xBB\xBF"
       "A"},
      {"Windows-1252", "Caf\xE9 \x80 5\x80"s, "Caf\xC3\xA9 \xE2\x82\xAC 5\xE2\x82\xAC"},
      {"ANSI up to its first zero byte", "Before\0After"s, "Before"},
      {"UTF-8 is read as ANSI", "Caf\xC3\xA9"s, "Caf\xC3\x83\xC2\xA9"},
      {"big-endian UTF-16 is not Unicode", "\xFE\xFF\0A"s, "\xC3\xBE\xC3\xBF"},
      {"empty", ""s, ""},
      {"missing", std::nullopt, ""},
  };
  for (const auto& each : cases) EXPECT_EQ(Shown(each.file), each.shown) << each.what;
}

TEST_F(LicenseTextTest, ALongLicenceTakesTheFocusAndScrollsWithUpAndDown) {
  std::string licence;
  // Twelve clauses and the closing line make thirteen lines, more than the field can show at once.
  for (int line = 1; line <= 12; ++line) licence += "Clause " + std::to_string(line) + ".\r\n";
  PutFile(u"\\Program Files\\Corvane\\License.txt", licence + "The end.");
  // The thumb is found by its colour, so its position can be measured from the drawn picture
  // without asking the control.
  auto isThumb = [](std::uint32_t colour) { return colour == device::look::kScrollThumb; };
  DumpView opened;
  RECT field{};
  RECT barColumn{};
  std::optional<RECT> top;
  std::optional<RECT> lower;
  std::optional<RECT> end;
  std::optional<RECT> back;
  std::optional<RECT> endInk;
  AboutDialog about(platform, Module(), kProgramPath);
  INT_PTR result = RunDialog(about, kAboutDialog, kAboutCaption, [&](KeyDriver& keys) {
    opened = ParseDump(keys.Dump());
    const DumpedControl& shown = opened.controls[kLicenseField];
    field = RECT{shown.x, shown.y, shown.x + shown.width, shown.y + shown.height};
    // The strip at the field's right edge where the bar is drawn. Searching there alone keeps the
    // same colour elsewhere in the window out of the result.
    barColumn =
        RECT{field.right - device::screen::kScrollBarWidth, field.top, field.right, field.bottom};
    // Draws the window anew on each call, so every measurement shows the state after the latest
    // key.
    auto picture = [&] { return *device->Windows().Draw(keys.Foreground()); };
    top = BoundsOf(picture(), barColumn, isThumb);
    keys.Press("down");
    lower = BoundsOf(picture(), barColumn, isThumb);
    // Twenty steps are more than the thirteen lines, so the end is reached whatever the field's
    // height. The surplus presses also test that Down at the end does not hand the focus to
    // another control.
    for (int line = 0; line < 20; ++line) keys.Press("down");
    device::ScreenImage atEnd = picture();
    end = BoundsOf(atEnd, barColumn, isThumb);
    // Three pixels are left off at the left, top and bottom and the bar is left out, so the ink
    // found is that of the text and not of the frame.
    endInk = BoundsOf(atEnd, RECT{field.left + 3, field.top + 3, barColumn.left, field.bottom - 3},
                      IsInk);
    keys.Press("up");
    back = BoundsOf(picture(), barColumn, isThumb);
    // Still focused at its end: the text never let the focus go.
    EXPECT_TRUE(ParseDump(keys.Dump()).controls[kLicenseField].Has("focused"));
    keys.Press("back");
  });
  EXPECT_EQ(result, IDCANCEL) << "Back goes back from the read-only text";
  EXPECT_TRUE(opened.controls[kLicenseField].Has("focused"));
  ASSERT_TRUE(top) << "no scroll bar for a licence longer than its field";
  // The optionals are dereferenced below, so a missing thumb has to end the test here.
  ASSERT_TRUE(lower && end && back);
  // The four pixels here and at the end of the track leave room for the frame, so the test does
  // not depend on the exact pixel.
  EXPECT_LT(top->top, field.top + 4) << "at the top of the text, at the top of the track";
  EXPECT_GT(lower->top, top->top) << "down scrolls the text a line";
  EXPECT_GT(end->bottom, field.bottom - 4) << "at the end of the text, at the end of the track";
  EXPECT_LT(back->top, end->top) << "up scrolls back";
  EXPECT_TRUE(endInk) << "the last lines are drawn";

  // A licence that fits shows no bar.
  PutFile(u"\\Program Files\\Corvane\\License.txt", "Short.");
  AboutDialog shortOne(platform, Module(), kProgramPath);
  RunDialog(shortOne, kAboutDialog, kAboutCaption, [&](KeyDriver& keys) {
    keys.Dump();
    // Uses the strip measured in the first dialog, as the field has the same place in both. No
    // thumb colour in it means no bar.
    EXPECT_FALSE(BoundsOf(*device->Windows().Draw(keys.Foreground()), barColumn, isThumb));
    keys.Press("soft1");
  });
}

// The device's files, except that every file is as large as a size can say
// (INVALID_FILE_SIZE with nothing above it).
class HugeFiles final : public test::ProxyFiles {
 public:
  using ProxyFiles::ProxyFiles;
  // The size reads as 4294967295 bytes, and adding one for a terminator in 32 bits gives 0. The
  // high part may be null, as Windows allows, so it is written only when the caller passed one.
  // Other file calls go through ProxyFiles to the real files.
  DWORD GetFileSize(HANDLE, LPDWORD sizeHigh) override {
    if (sizeHigh != nullptr) *sizeHigh = 0;
    return INVALID_FILE_SIZE;
  }
};

TEST_F(LicenseTextTest, AFileWhoseSizeCannotBeToldLeavesTheFieldEmpty) {
  // Its size plus one would wrap around to an empty buffer for 4 GB of reading.
  HugeFiles huge(*platform.files);
  // Must be in place before Shown builds its dialog from the platform.
  platform.files = &huge;
  // The file does exist and has text, so the empty field comes from the size and not from a
  // missing file.
  EXPECT_EQ(Shown("Short really"), "");
}

}  // namespace
}  // namespace corv::test
