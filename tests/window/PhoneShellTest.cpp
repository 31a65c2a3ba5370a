// The phone's shell: soft-key bars from menus, their pop-up menus and the Back key's
// override, full-screen dialogs, and the message box answered by the soft keys.
#include <gtest/gtest.h>

#include "support/WindowFixture.h"

namespace corv::test {
namespace {

constexpr WORD kTwoKeys = 101;
constexpr WORD kPopupMenu = 108;

// Collects what OwnerProc saw. The fixture's constructor and Told() empty it, so a check sees just
// the messages since the last of these.
std::vector<MSG> ownerMessages;
// A window procedure is a plain function without a context pointer, so it reaches the fixture's
// manager through this global.
WindowManager* ownerWindows = nullptr;

// Records three kinds of message and still passes them on, so that recording does not change the
// default handling a test relies on.
LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND || message == WM_HOTKEY || message == WM_SIZE) {
    ownerMessages.push_back(MSG{window, message, wParam, lParam, 0, {}});
  }
  return ownerWindows->DefWindowProcW(window, message, wParam, lParam);
}

// Covers both kinds of soft key: kTwoKeys has two plain commands, while kPopupMenu begins with an
// item whose own list makes it a pop-up, so its command number is 0. In the labels a single & is
// dropped and && stands for one &, which is why the bar shows "Start" and "Stop & Exit".
const ModuleResources& Menus() {
  static const ModuleResources resources{
      .menus = {{kTwoKeys, {{u"&Start", 40001, {}}, {u"Stop && Exit", 40005, {}}}},
                {kPopupMenu,
                 {{u"Ignore", 0, {{u"Ignore", 40004, {}}, {u"Ignore all", 40003, {}}}},
                  {u"Messaging", 40002, {}}}}},
  };
  return resources;
}

class PhoneShellTest : public WindowFixture {
 protected:
  // The manager pointer is set before the window is created, because CreateWindowExW already sends
  // messages to OwnerProc, which dereferences it.
  PhoneShellTest() {
    ownerWindows = &windows;
    ownerMessages.clear();
    WNDCLASSW ownerClass;
    ownerClass.lpfnWndProc = &OwnerProc;
    ownerClass.lpszClassName = u"Owner";
    windows.RegisterClassW(&ownerClass);
    // Starts at y 26 and is 268 high, so it ends at 294, just where the soft-key bar begins.
    owner = windows.CreateWindowExW(0, u"Owner", u"Owner", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268,
                                    nullptr, nullptr, nullptr, nullptr);
    Attach(Menus());
  }

  // Returns the new bar, or null when the shell refuses. The flags default to a menu resource;
  // tests pass others to reach the refusals and the empty bar.
  HWND MenuBar(WORD menu, DWORD flags = SHCMBF_HMENU) {
    SHMENUBARINFO info;
    info.hwndParent = owner;
    info.dwFlags = flags;
    info.nToolBarId = menu;
    info.hInstRes = Module();
    return shell.SHCreateMenuBar(&info) ? info.hwndMB : nullptr;
  }
  void Press(std::string_view key) {
    // Messages are pumped after the key is sent, so what the key causes has reached the owner when
    // Press returns. A failed assertion here leaves Press alone, not the calling test.
    ASSERT_TRUE(system.SendKey(*device::ParseKey(key))) << key;
    PumpMessages();
  }
  // The commands and hot keys the owner got, as "command 40001" or "hotkey".
  std::vector<std::string> Told() {
    // Keeps the order of arrival, which the Back key test depends on, and empties the record, so a
    // second call tells just what is new. WM_SIZE messages are dropped without being told.
    std::vector<std::string> told;
    for (const MSG& each : ownerMessages) {
      if (each.message == WM_COMMAND)
        told.push_back("command " + std::to_string(LOWORD(each.wParam)));
      // WM_HOTKEY carries the virtual key in the high word of lParam, so Back appears as "hotkey
      // 27", the value of VK_ESCAPE.
      if (each.message == WM_HOTKEY) {
        told.push_back("hotkey " +
                       std::to_string(HIWORD(static_cast<std::uintptr_t>(each.lParam))));
      }
    }
    ownerMessages.clear();
    return told;
  }

  HWND owner = nullptr;
};

TEST_F(PhoneShellTest, SoftKeysAreTheMenusTwoItems) {
  HWND bar = MenuBar(kTwoKeys);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(shell.SHFindMenuBar(owner), bar);
  EXPECT_EQ(ScreenRect(bar), (RECT{0, 294, 240, 320})) << "the soft-key bar at the bottom";
  EXPECT_EQ(windows.GetForegroundWindow(), owner) << "the bar never takes the keys itself";
  EXPECT_NE(Dump(owner).find("softkeys \"Start\" \"Stop & Exit\"\n"), std::string::npos);
  Press("soft1");
  Press("soft2");
  EXPECT_EQ(Told(), (std::vector<std::string>{"command 40001", "command 40005"}));
}

TEST_F(PhoneShellTest, PopupItemOpensItsMenuChosenByKeysOrDigits) {
  ASSERT_NE(MenuBar(kPopupMenu), nullptr);
  EXPECT_EQ(Dump(owner).find("\nmenu "), std::string::npos) << "no menu before the soft key";
  Press("soft1");
  EXPECT_TRUE(Told().empty()) << "the pop-up opened";
  // The dump shows the open menu, its highlighted item numbered from 1, above the
  // soft keys.
  EXPECT_NE(Dump(owner).find("\nmenu \"Ignore\" \"Ignore all\" selected=1\n"
                             "softkeys \"Ignore\" \"Messaging\"\n"),
            std::string::npos)
      << Dump(owner);
  Press("down");
  EXPECT_NE(Dump(owner).find("\nmenu \"Ignore\" \"Ignore all\" selected=2\n"), std::string::npos)
      << Dump(owner);
  // From item 2, down wraps to item 1, up wraps back to item 2, and action chooses "Ignore all",
  // which is 40003.
  for (const char* key : {"down", "up", "action"}) Press(key);
  EXPECT_EQ(Dump(owner).find("\nmenu "), std::string::npos) << "chosen, the menu closed";
  EXPECT_EQ(Told(), (std::vector<std::string>{"command 40003"})) << "moving wraps both ways";
  Press("soft1");
  // The digit chooses by the item's number from 1, so 2 gives the same command without moving the
  // highlight.
  Press("text:2");
  EXPECT_EQ(Told(), (std::vector<std::string>{"command 40003"}));
  // Back and the soft keys close it without a command.
  Press("soft1");
  Press("back");
  Press("soft1");
  // With the menu open, the second soft key just closes it. The same key sends 40002 below, once
  // no menu is open.
  Press("soft2");
  EXPECT_TRUE(Told().empty());
  Press("soft2");
  EXPECT_EQ(Told(), (std::vector<std::string>{"command 40002"}));
}

TEST_F(PhoneShellTest, BackKeyOverride) {
  // Without an override Back arrives as command 2, IDCANCEL. NODEFAULT suppresses that command,
  // and NOTIFY adds a hot key that comes before it; the two bits work independently.
  const struct {
    WORD value;
    std::vector<std::string> told;
  } cases[] = {
      {0, {"command 2"}},
      {SHMBOF_NODEFAULT, {}},
      {SHMBOF_NOTIFY, {"hotkey 27", "command 2"}},
      {SHMBOF_NODEFAULT | SHMBOF_NOTIFY, {"hotkey 27"}},
  };
  HWND bar = MenuBar(kTwoKeys);
  for (const auto& each : cases) {
    constexpr WORD kMask = SHMBOF_NODEFAULT | SHMBOF_NOTIFY;
    // The low word says which bits to change and the high word gives their new values. The mask
    // names both bits in each round, so nothing of the previous case stays set on the shared bar.
    windows.SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_TBACK, MAKELPARAM(kMask, each.value));
    Press("back");
    EXPECT_EQ(Told(), each.told) << "override " << each.value;
  }
  // Without a bar, Back is IDCANCEL.
  windows.DestroyWindow(bar);
  EXPECT_EQ(shell.SHFindMenuBar(owner), nullptr);
  Press("back");
  EXPECT_EQ(Told(), (std::vector<std::string>{"command 2"}));
}

TEST_F(PhoneShellTest, MenuBarNeedsAMenu) {
  EXPECT_EQ(MenuBar(999), nullptr);
  EXPECT_EQ(MenuBar(kTwoKeys, 0), nullptr) << "toolbar resources are not on the device";
  // An empty bar needs no menu resource. It is a real window, and both of its labels are empty.
  HWND empty = MenuBar(0, SHCMBF_EMPTYBAR);
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(Dump(owner).find("softkeys \"\" \"\"\n"), std::string::npos);
  SHMENUBARINFO wrongSize;
  wrongSize.cbSize = 4;
  wrongSize.hwndParent = owner;
  EXPECT_FALSE(shell.SHCreateMenuBar(&wrongSize));
}

TEST_F(PhoneShellTest, FullScreenDialogTakesTheWorkArea) {
  // The owner is first made small, so that the dialog call has a size to change. This call sends
  // WM_SIZE itself, hence the clearing before the count of exactly one below.
  windows.SetWindowPos(owner, nullptr, 10, 40, 100, 100, SWP_NOZORDER);
  ownerMessages.clear();
  SHINITDLGINFO info;
  info.dwMask = SHIDIM_FLAGS;
  info.hDlg = owner;
  info.dwFlags = SHIDIF_SIZEDLGFULLSCREEN;
  EXPECT_TRUE(shell.SHInitDialog(&info));
  // The work area lies between y 26 and the soft-key bar at 294, so the dialog becomes 240 by 268.
  EXPECT_EQ(ScreenRect(owner), (RECT{0, 26, 240, 294}));
  ASSERT_EQ(ownerMessages.size(), 1u);
  EXPECT_EQ(ownerMessages[0].message, WM_SIZE);
  info.hDlg = nullptr;
  EXPECT_FALSE(shell.SHInitDialog(&info));
}

// One message box: its type, the keys pressed in turn, the button number it must return and the
// soft-key line of its dump.
struct BoxCase {
  UINT type;
  std::vector<const char*> keys;
  int answer;
  const char* softKeys;
};

// The box's text, 4 pixels in from the work area's edges, or to the right of the
// 18-pixel icon of a box that has one, where its 27 characters of 8 pixels take
// two lines of 210.
constexpr const char* kBoxText = "65535 static \"Do you really want to stop?\" 4,30 232x16\n";
// The text begins at 4 + 18 + 4 = 26 and ends 4 pixels before 240, which leaves 210. Its 27 * 8 =
// 216 pixels fit on one line of 232 but not on one of 210, so the height doubles from 16 to 32.
constexpr const char* kBoxTextBesideIcon =
    "65535 static \"Do you really want to stop?\" 26,30 210x32\n";

TEST_F(PhoneShellTest, MessageBoxAnswersWithTheSoftKeys) {
  // Back gives No for a Yes/No box, OK for a box with OK alone, and Cancel where the type has it,
  // even for Yes/No/Cancel, whose keys show just Yes and No. For Abort/Retry/Ignore the second key
  // opens a menu, where one step down reaches Ignore.
  const BoxCase cases[] = {
      {MB_YESNO | MB_ICONWARNING, {"soft1"}, IDYES, "softkeys \"Yes\" \"No\"\n"},
      {MB_YESNO | MB_ICONWARNING, {"soft2"}, IDNO, "softkeys \"Yes\" \"No\"\n"},
      {MB_YESNO, {"back"}, IDNO, "softkeys \"Yes\" \"No\"\n"},
      {MB_OK, {"soft1"}, IDOK, "softkeys \"OK\" \"\"\n"},
      {MB_OK, {"back"}, IDOK, "softkeys \"OK\" \"\"\n"},
      {MB_OKCANCEL, {"back"}, IDCANCEL, "softkeys \"OK\" \"Cancel\"\n"},
      {MB_YESNOCANCEL, {"back"}, IDCANCEL, "softkeys \"Yes\" \"No\"\n"},
      {MB_RETRYCANCEL, {"soft1"}, IDRETRY, "softkeys \"Retry\" \"Cancel\"\n"},
      {MB_ABORTRETRYIGNORE, {"soft2", "down", "action"}, IDIGNORE, "softkeys \"Retry\" \"Menu\"\n"},
  };
  for (const BoxCase& each : cases) {
    std::string dump;
    bool ownerDisabled = false;
    int answer = 0;
    {
      // MessageBoxW does not return until the box is answered, so the driver must exist before the
      // call. The enclosing block destroys it before the results are compared.
      KeyDriver user(system, queues, [&](KeyDriver& keys) {
        if (!keys.WaitForWindow(u"Warning")) return;
        // The dump and the owner's state are taken before any key is pressed, since the keys close
        // the box.
        dump = keys.Dump();
        ownerDisabled = !windows.IsWindowEnabled(owner);
        for (const char* key : each.keys) keys.Press(key);
      });
      answer = shell.MessageBoxW(owner, u"Do you really want to stop?", u"Warning", each.type);
    }
    EXPECT_EQ(answer, each.answer) << "type " << each.type;
    // The expected dump is put together from the type: any icon bit selects the narrower text
    // beside the icon.
    EXPECT_EQ(dump,
              "window \"Warning\" class=Dialog\n" +
                  std::string((each.type & MB_ICONMASK) != 0 ? kBoxTextBesideIcon : kBoxText) +
                  each.softKeys);
    EXPECT_TRUE(ownerDisabled) << "the box is modal over its owner";
    // Once answered, the box must have enabled its owner again and given the foreground back to
    // it.
    EXPECT_TRUE(windows.IsWindowEnabled(owner));
    EXPECT_EQ(windows.GetForegroundWindow(), owner);
  }
}

TEST_F(PhoneShellTest, MessageBoxWithoutCaptionSaysError) {
  std::string dump;
  {
    KeyDriver user(system, queues, [&](KeyDriver& keys) {
      if (!keys.WaitForWindow(u"Error")) return;
      dump = keys.Dump();
      keys.Press("soft1");
    });
    // With no caption the title becomes "Error", the name the driver waits for. A null owner is
    // accepted too.
    EXPECT_EQ(shell.MessageBoxW(nullptr, u"A long text that takes more than one line\nand more",
                                nullptr, MB_OK),
              IDOK);
  }
  // 41 characters of 8 pixels need two lines of 232, the second paragraph one more.
  EXPECT_NE(dump.find("4,30 232x48\n"), std::string::npos) << dump;
}

}  // namespace
}  // namespace corv::test
