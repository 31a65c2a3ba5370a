// The `screen` and `key` verbs against the sample program running on a device: the
// keys drive its dialog in order, `screen` shows its text dump or writes the phone's
// screen as a PNG, and with no window shown both say so in one line. The screen's
// window (SDL) is opened only when asked for and a display is there.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "device/system/peers/WindowRegistry.h"
#include "device/system/screen/Screen.h"
#include "device/system/screen/ScreenImage.h"
#include "device/system/screen/ScreenLook.h"
#include "support/Corvdevice.h"
#include "support/ScreenPixels.h"
#include "support/WindowFixture.h"

namespace corv::test {
namespace {

namespace look = device::look;
namespace screen = device::screen;

bool IsOneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

// The rectangle of a control in a dump, by its identifier.
std::optional<RECT> RectIn(const std::string& dump, int id) {
  std::smatch found;
  std::regex line("(^|\\n)" + std::to_string(id) + " \\S+ \".*?\" (-?\\d+),(-?\\d+) (\\d+)x(\\d+)");
  if (!std::regex_search(dump, found, line)) return std::nullopt;
  LONG x = std::stoi(found[2]);
  LONG y = std::stoi(found[3]);
  return RECT{x, y, x + std::stoi(found[4]), y + std::stoi(found[5])};
}

// An environment variable set (or removed) for the length of a scope; programs the
// device starts meanwhile inherit it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name(name) {
    if (const char* old = std::getenv(name); old != nullptr) previous = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (previous) {
      ::setenv(name, previous->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

 private:
  const char* name;
  std::optional<std::string> previous;
};

class ScreenVerbTest : public testing::Test {
 protected:
  ScreenVerbTest() { InstallOnDevice(temp, "corv_sample_program", u"\\Sample.exe"); }
  ~ScreenVerbTest() override {
    // A program a failed test left running is ended, so that its run comes back.
    if (!runner.joinable()) return;
    for (const device::RegisteredProcess& process : device::ReadWindowRegistry(temp.Root())) {
      ::kill(process.process, SIGKILL);
    }
    runner.join();
  }

  // Starts the sample program; its run ends with the program.
  void Start() {
    runner = std::thread([this] { run = Corvdevice(temp, {"run", "--wait", "\\Sample.exe"}); });
  }
  int Finish() {
    runner.join();
    return run.exitCode;
  }
  // The dump of the window in front, once its first line is firstLine.
  std::string WaitForScreen(const std::string& firstLine) {
    std::string dump;
    bool shown = WaitUntil(
        [&] {
          ProgramRun seen = Corvdevice(temp, {"screen"});
          dump = seen.out;
          return seen.exitCode == 0 && dump.rfind(firstLine, 0) == 0;
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(shown) << "the screen never showed " << firstLine << "; it shows:\n" << dump;
    return dump;
  }
  device::ScreenImage Png(std::vector<std::string> options) {
    std::string file = (temp.Path() / "screen.png").string();
    options.insert(options.begin(), {"screen", "--png", file});
    ProgramRun written = Corvdevice(temp, options);
    EXPECT_EQ(written.exitCode, 0) << written.err;
    Result<device::ScreenImage> image = ReadPngFile(file);
    EXPECT_TRUE(image) << image.ErrorMessage();
    return image ? *image : device::ScreenImage{};
  }
  pid_t ProgramProcess() {
    std::vector<device::RegisteredProcess> processes = device::ReadWindowRegistry(temp.Root());
    return processes.empty() ? 0 : processes.front().process;
  }
  // Whether the process has the screen's window library, or SDL, loaded.
  static bool HasDisplayLoaded(pid_t process) {
    std::ifstream maps("/proc/" + std::to_string(process) + "/maps");
    std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(text.empty()) << "process " << process << " does not run";
    return text.find("corvdisplay.so") != std::string::npos ||
           text.find("libSDL2") != std::string::npos;
  }

  TempDevice temp;
  std::thread runner;
  ProgramRun run;
};

TEST_F(ScreenVerbTest, KeysDriveTheSampleProgramAndScreenShowsIt) {
  for (const std::vector<std::string>& verb :
       {std::vector<std::string>{"screen"}, {"screen", "--png", "unused.png"}, {"key", "soft1"}}) {
    ProgramRun nothing = Corvdevice(temp, verb);
    EXPECT_EQ(nothing.exitCode, 1) << verb[0];
    EXPECT_TRUE(IsOneLine(nothing.err)) << nothing.err;
    EXPECT_NE(nothing.err.find("no program shows a window"), std::string::npos) << nothing.err;
    EXPECT_EQ(nothing.out, "");
  }
  Start();
  std::string opened = WaitForScreen("window \"Sample\" class=Dialog\n");
  EXPECT_NE(opened.find(" focused\n"), std::string::npos) << opened;
  EXPECT_NE(opened.find("\nsoftkeys \"Done\" \"Menu\"\n"), std::string::npos) << opened;

  // Back erases in the edit field; each key is handled before the next.
  ProgramRun keys =
      Corvdevice(temp, {"key", "text:Anx", "back", "text:n", "down", "right", "down", "action"});
  ASSERT_EQ(keys.exitCode, 0) << keys.err;
  ProgramRun edited = Corvdevice(temp, {"screen"});
  ASSERT_EQ(edited.exitCode, 0) << edited.err;
  EXPECT_TRUE(std::regex_search(edited.out, std::regex("\\n1101 edit \"Ann\" [^\\n]*\\n")))
      << edited.out;
  EXPECT_TRUE(std::regex_search(edited.out, std::regex("\\n1103 listbox \"Green\" [^\\n]*\\n")))
      << edited.out;
  EXPECT_TRUE(std::regex_search(
      edited.out, std::regex("\\n1105 button \"Remind me\" [^\\n]* bold focused checked\\n")))
      << edited.out;
  EXPECT_EQ(Corvdevice(temp, {"screen", "--title", "sample"}).out, edited.out)
      << "found by its title";
  ProgramRun unnamed = Corvdevice(temp, {"screen", "--title", "No such window"});
  EXPECT_EQ(unnamed.exitCode, 1);
  EXPECT_TRUE(IsOneLine(unnamed.err)) << unnamed.err;

  // The PNG is the phone's screen: the title bar, the typed name in its field, both
  // soft keys.
  device::ScreenImage image = Png({});
  ASSERT_EQ(image.width, screen::kWidth);
  ASSERT_EQ(image.height, screen::kHeight);
  EXPECT_EQ(image.Colour(1, 1), look::kTitleBar);
  std::optional<RECT> field = RectIn(edited.out, 1101);
  ASSERT_TRUE(field);
  EXPECT_TRUE(BoundsOf(
      image, RECT{field->left + 3, field->top + 3, field->right - 3, field->bottom - 3}, IsInk))
      << "the name is drawn in its field";
  const RECT& bar = screen::kSoftKeyBar;
  EXPECT_TRUE(BoundsOf(image, RECT{0, bar.top, 120, bar.bottom}, IsLight));
  EXPECT_TRUE(BoundsOf(image, RECT{121, bar.top, 240, bar.bottom}, IsLight));
  EXPECT_EQ(Png({"--title", "Sample"}).pixels, image.pixels)
      << "the named window is the one in front";

  // "Done" ends the dialog; the program's message box comes in front.
  ASSERT_EQ(Corvdevice(temp, {"key", "soft1"}).exitCode, 0);
  std::string box = WaitForScreen("window \"Sample done\" class=Dialog\n");
  EXPECT_NE(box.find("\"Hello, Ann.\""), std::string::npos) << box;
  EXPECT_NE(box.find("\nsoftkeys \"OK\" \"\"\n"), std::string::npos) << box;
  device::ScreenImage boxImage = Png({});
  EXPECT_GT(CountColour(boxImage, RECT{4, 30, 22, 48}, look::kInformation), 50) << "its icon";
  EXPECT_FALSE(BoundsOf(boxImage, RECT{122, bar.top, 240, bar.bottom}, IsLight))
      << "no right soft key";

  ASSERT_EQ(Corvdevice(temp, {"key", "soft1"}).exitCode, 0);
  EXPECT_EQ(Finish(), 1) << "the program ends with IDOK";
  ProgramRun after = Corvdevice(temp, {"screen"});
  EXPECT_EQ(after.exitCode, 1);
  EXPECT_NE(after.err.find("no program shows a window"), std::string::npos) << after.err;
}

TEST_F(ScreenVerbTest, UnknownKeysAreBadUsage) {
  ProgramRun bogus = Corvdevice(temp, {"key", "down", "bogus"});
  EXPECT_EQ(bogus.exitCode, 2);
  EXPECT_TRUE(IsOneLine(bogus.err)) << bogus.err;
  EXPECT_NE(bogus.err.find("\"bogus\""), std::string::npos) << bogus.err;
  EXPECT_EQ(Corvdevice(temp, {"key"}).exitCode, 2);
}

struct DisplayCase {
  const char* display;
  const char* videoDriver;
  bool loaded;
};

TEST_F(ScreenVerbTest, ScreenWindowOnlyWhenAskedForWithADisplay) {
  ScopedVariable noX("DISPLAY", nullptr);
  ScopedVariable noWayland("WAYLAND_DISPLAY", nullptr);
  // SDL's dummy driver stands in for a display.
  const DisplayCase cases[] = {
      {nullptr, "dummy", false},
      {"window", nullptr, false},
      {"window", "dummy", true},
  };
  for (const DisplayCase& each : cases) {
    ScopedVariable asked("CORVANE_DISPLAY", each.display);
    ScopedVariable driver("SDL_VIDEODRIVER", each.videoDriver);
    Start();
    WaitForScreen("window \"Sample\" class=Dialog\n");
    pid_t process = ProgramProcess();
    ASSERT_NE(process, 0);
    EXPECT_EQ(HasDisplayLoaded(process), each.loaded)
        << "CORVANE_DISPLAY=" << (each.display ? each.display : "")
        << " SDL_VIDEODRIVER=" << (each.videoDriver ? each.videoDriver : "");
    // With its window or without, the program takes the device's keys: Back, away
    // from the edit field, ends the dialog with IDCANCEL.
    ASSERT_EQ(Corvdevice(temp, {"key", "down", "back"}).exitCode, 0);
    EXPECT_EQ(Finish(), 2);
  }
}

}  // namespace
}  // namespace corv::test
