// The dialog manager with a plain dialog procedure: templates made into windows, the
// order of the first messages, the modal run over an owner, key navigation and the
// scrolling of a tall dialog, and how a modal run ends.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "support/WindowFixture.h"

namespace corv::test {
namespace {

// A test stores its dialog procedure in a thread-local function and starts a modal run with Run,
// which returns once the dialog is over, so checks on the live dialog sit inside that procedure.
// OnceUp covers the common case: it records the messages, posts kUp during WM_INITDIALOG and calls
// the test's look when the modal loop delivers it. The look then presses keys, inspects windows
// and has to end the run itself, with EndDialog or a quit message. What must hold after the dialog
// is gone is checked once Run has returned.
constexpr WORD kDialog = 800;
constexpr WORD kTallDialog = 801;
constexpr WORD kPictureDialog = 802;
constexpr WORD kPicture = 300;
constexpr UINT kUp = WM_APP + 1;

const ModuleResources& Templates() {
  // Positions and sizes are dialog units. With the 8 x 16 base units of this font, both directions
  // double: x * 8 / 4 and y * 16 / 8.
  static const ModuleResources resources{
      .dialogs = {{.id = kDialog,
                   .caption = u"Manager",
                   .style = WS_POPUP | WS_CAPTION | DS_SETFONT,
                   .cx = 114,
                   .cy = 116,
                   .fontFace = u"Segoe",
                   .pointSize = 9,
                   .items = {{1, u"static", u"Label", 2, 1, 110, 9, SS_LEFT},
                             {2, u"edit", u"", 2, 10, 110, 11, ES_AUTOHSCROLL},
                             {3, u"button", u"Hidden", 2, 22, 110, 10, BS_AUTOCHECKBOX},
                             {4, u"button", u"Check", 2, 33, 110, 10, BS_AUTOCHECKBOX},
                             {5, u"edit", u"", 2, 44, 110, 11, ES_AUTOHSCROLL | WS_DISABLED},
                             {6, u"listbox", u"", 2, 56, 110, 10, LBS_NOTIFY},
                             {7, u"edit", u"Read only", 2, 67, 110, 20,
                              ES_MULTILINE | ES_READONLY}}},
                  {.id = kTallDialog,
                   .caption = u"Tall",
                   .style = WS_POPUP | WS_CAPTION | WS_VSCROLL | DS_SETFONT,
                   .cx = 114,
                   .cy = 116,
                   .fontFace = u"Segoe",
                   .pointSize = 9,
                   .items = {{10, u"edit", u"", 2, 5, 110, 11, ES_AUTOHSCROLL},
                             {11, u"edit", u"", 2, 100, 110, 11, ES_AUTOHSCROLL},
                             {12, u"edit", u"", 2, 140, 110, 11, ES_AUTOHSCROLL}}},
                  {.id = kPictureDialog,
                   .caption = u"Picture",
                   .style = WS_POPUP,
                   .cx = 114,
                   .cy = 40,
                   .items = {{20, u"static", u"", 2, 2, 15, 13, SS_BITMAP, 0, kPicture}}}},
      .bitmaps = {{kPicture, 8, 8, std::vector<std::uint32_t>(64, 0xFFFFFFFF)}},
  };
  return resources;
}

// The plain dialog procedure of these tests: whatever the test sets, on its thread.
thread_local std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> procedure;

INT_PTR TestDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The dialog manager takes a plain function pointer, which cannot carry captures, so the call is
  // forwarded. An empty function answers FALSE, meaning not handled.
  return procedure ? procedure(window, message, wParam, lParam) : FALSE;
}

class DialogManagerTest : public WindowFixture {
 protected:
  DialogManagerTest() { Attach(Templates()); }
  // The function outlives the fixture on this thread and holds references into the test, so it is
  // cleared here.
  ~DialogManagerTest() override { procedure = nullptr; }

  INT_PTR Run(WORD id, HWND owner = nullptr, LPARAM parameter = 0) {
    return dialogs.DialogBoxParamW(Module(), MAKEINTRESOURCEW(id), owner, &TestDialogProc,
                                   parameter);
  }
  // The dialog procedure: the test's look runs once the dialog's loop runs (kUp).
  void OnceUp(std::function<void(HWND)> look, INT_PTR initResult = TRUE) {
    procedure = [this, look = std::move(look), initResult](HWND window, UINT message, WPARAM wParam,
                                                           LPARAM lParam) -> INT_PTR {
      seen.push_back(MSG{window, message, wParam, lParam, 0, {}});
      if (message == WM_INITDIALOG) {
        // Posted, not called directly, so that the look runs after the dialog has finished its
        // start and settled the first focus.
        queues.PostMessageW(window, kUp, 0, 0);
        // TRUE lets the dialog manager set the default focus; FALSE leaves the focus to the
        // procedure.
        return initResult;
      }
      if (message == kUp) {
        look(window);
        return TRUE;
      }
      return FALSE;
    };
  }
  void Press(HWND dialog, const char* key) {
    // The key name is dereferenced without a check, so it has to be one that ParseKey knows.
    ASSERT_TRUE(system.SendKey(*device::ParseKey(key)));
    MSG message;
    // The look runs inside a message handler, so the outer loop cannot fetch the key until it
    // returns. This loop empties the queue here, offering each message to IsDialogMessageW first,
    // which is what turns up and down into focus moves.
    while (queues.PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!dialogs.IsDialogMessageW(dialog, &message)) queues.DispatchMessageW(&message);
    }
  }
  int FocusId() { return windows.GetDlgCtrlID(windows.GetFocus()); }
  LONG Top(HWND dialog, int id) {
    POINT place{ScreenRect(dialogs.GetDlgItem(dialog, id)).left,
                ScreenRect(dialogs.GetDlgItem(dialog, id)).top};
    // Client coordinates show scrolling directly: a control above the visible part has a negative
    // top.
    windows.ScreenToClient(dialog, &place);
    return place.y;
  }

  std::vector<MSG> seen;
};

TEST_F(DialogManagerTest, TemplateBecomesAWindowWithItsFontFirstAndItsDefaultFocus) {
  OnceUp([&](HWND dialog) {
    RECT units{0, 0, 114, 116};
    dialogs.MapDialogRect(dialog, &units);
    EXPECT_EQ(units, (RECT{0, 0, 228, 232})) << "\"Segoe\" 9 pt: 8 x 16 base units";
    EXPECT_EQ(ScreenRect(dialog), (RECT{0, 26, 228, 258})) << "at the work area's origin";
    // Units (2, 10) with size 110 x 11 become (4, 20) with size 220 x 22. Adding the dialog's top
    // of 26 gives 46 to 68.
    EXPECT_EQ(ScreenRect(dialogs.GetDlgItem(dialog, 2)), (RECT{4, 46, 224, 68}));
    EXPECT_TRUE(windows.IsWindowVisible(dialog));
    EXPECT_EQ(windows.GetForegroundWindow(), dialog);
    EXPECT_EQ(FocusId(), 2) << "the first control that takes the focus";
    EXPECT_EQ(dialogs.GetDlgItem(dialog, 99), nullptr);
    // WM_INITDIALOG named that control and carried the run's parameter.
    ASSERT_GE(seen.size(), 2u);
    // The font arrives before WM_INITDIALOG, so a procedure can already rely on it there.
    EXPECT_EQ(seen[0].message, WM_SETFONT);
    EXPECT_EQ(seen[1].message, WM_INITDIALOG);
    EXPECT_EQ(reinterpret_cast<HWND>(seen[1].wParam), dialogs.GetDlgItem(dialog, 2));
    EXPECT_EQ(seen[1].lParam, 77);
    dialogs.EndDialog(dialog, 5);
  });
  EXPECT_EQ(Run(kDialog, nullptr, 77), 5);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(LiveFonts(), 0u) << "the template's font went with the dialog";
  // The handle comes from the recorded messages because the dialog no longer exists at this point.
  EXPECT_FALSE(windows.IsWindow(seen[0].hwnd));
}

TEST_F(DialogManagerTest, InitDialogAnsweringFalseSetsNoFocus) {
  OnceUp(
      [&](HWND dialog) {
        // The procedure set no focus either, so there is none.
        EXPECT_EQ(windows.GetFocus(), nullptr);
        dialogs.EndDialog(dialog, IDOK);
      },
      FALSE);
  EXPECT_EQ(Run(kDialog), IDOK);
}

TEST_F(DialogManagerTest, UpAndDownPassControlsThatCannotTakeTheFocus) {
  OnceUp([&](HWND dialog) {
    windows.ShowWindow(dialogs.GetDlgItem(dialog, 3), SW_HIDE);
    std::vector<int> visited{FocusId()};
    for (int step = 0; step < 4; ++step) {
      Press(dialog, "down");
      visited.push_back(FocusId());
    }
    // Two steps up end on the check box with id 4, which the action key below then turns on.
    for (int step = 0; step < 2; ++step) {
      Press(dialog, "up");
      visited.push_back(FocusId());
    }
    // Hidden and disabled controls and labels are passed by; a read-only text takes
    // the focus, so that it can be scrolled; the last one keeps the focus.
    EXPECT_EQ(visited, (std::vector<int>{2, 4, 6, 7, 7, 6, 4}));
    Press(dialog, "action");
    EXPECT_EQ(dialogs.IsDlgButtonChecked(dialog, 4), BST_CHECKED);
    dialogs.EndDialog(dialog, IDOK);
  });
  Run(kDialog);
}

TEST_F(DialogManagerTest, TallDialogScrollsTheFocusIntoView) {
  OnceUp([&](HWND dialog) {
    RECT client;
    windows.GetClientRect(dialog, &client);
    ASSERT_EQ(client.bottom, 232);
    Press(dialog, "down");
    // Its top is 2 * 100 = 200 and its bottom 222, inside the 232 of the client area, so nothing
    // scrolls.
    EXPECT_EQ(Top(dialog, 11), 200) << "in view already";
    Press(dialog, "down");
    // Unscrolled, this field spans 280 to 302. The dialog scrolls by 302 - 232 = 70, just enough
    // to show its bottom edge.
    EXPECT_EQ(Top(dialog, 12), 232 - 22) << "its bottom at the client's";
    EXPECT_EQ(Top(dialog, 10), 10 - 70);
    Press(dialog, "up");
    // 200 - 70 = 130 is in view, so moving back up does not scroll.
    EXPECT_EQ(Top(dialog, 11), 130);
    Press(dialog, "up");
    // The field stood at 10 - 70 = -60, so the dialog scrolls back by 60, not all the way to the
    // start.
    EXPECT_EQ(Top(dialog, 10), 0) << "its top at the client's";
    dialogs.EndDialog(dialog, IDOK);
  });
  Run(kTallDialog);
}

TEST_F(DialogManagerTest, ModalDialogDisablesItsOwnerAndGivesTheFocusBack) {
  int depth = 0;
  HWND outer = nullptr;
  procedure = [&](HWND window, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      queues.PostMessageW(window, kUp, 0, 0);
      return TRUE;
    }
    if (message != kUp) return FALSE;
    if (depth == 0) {
      outer = window;
      // Both dialogs share this procedure, so depth has to change before the inner run starts;
      // otherwise the inner dialog would take the outer branch and open another.
      ++depth;
      EXPECT_EQ(Run(kDialog, outer), 9);
      // The inner run has returned, so the owner must be enabled, in front and focused again
      // before it ends itself.
      EXPECT_TRUE(windows.IsWindowEnabled(outer));
      EXPECT_EQ(windows.GetForegroundWindow(), outer);
      EXPECT_EQ(windows.GetFocus(), dialogs.GetDlgItem(outer, 2)) << "given back";
      dialogs.EndDialog(outer, IDOK);
    } else {
      EXPECT_FALSE(windows.IsWindowEnabled(outer));
      EXPECT_EQ(windows.GetForegroundWindow(), window);
      EXPECT_EQ(windows.GetWindow(window, GW_OWNER), outer);
      dialogs.EndDialog(window, 9);
    }
    return TRUE;
  };
  EXPECT_EQ(Run(kDialog), IDOK);
}

TEST_F(DialogManagerTest, WindowTimersReachTheDialogProcedure) {
  procedure = [&](HWND window, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      queues.SetTimer(window, 112, 10, nullptr);
      return TRUE;
    }
    if (message != WM_TIMER) return FALSE;
    // Stopped before the dialog ends, so that it does not fire again. The timer's id then serves
    // as the run's result, which proves that wParam arrived.
    queues.KillTimer(window, wParam);
    dialogs.EndDialog(window, static_cast<INT_PTR>(wParam));
    return TRUE;
  };
  // Declared outside the block so that the check runs after the watchdog is gone.
  INT_PTR result = 0;
  {
    // Stops the loop if the timer never comes.
    KeyDriver watchdog(system, queues, [](KeyDriver& keys) { keys.WaitForWindow(u"Manager"); });
    result = Run(kDialog);
  }
  EXPECT_EQ(result, 112);
}

TEST_F(DialogManagerTest, DialogThatCannotBeMadeAnswersMinusOne) {
  EXPECT_EQ(Run(999), -1);
  EXPECT_EQ(Run(kDialog, reinterpret_cast<HWND>(0x1230)), -1) << "no such owner";
  EXPECT_EQ(dialogs.DialogBoxParamW(reinterpret_cast<HINSTANCE>(0x40), MAKEINTRESOURCEW(kDialog),
                                    nullptr, &TestDialogProc, 0),
            -1)
      << "a module without resources";
  EXPECT_FALSE(dialogs.EndDialog(nullptr, 1));
}

TEST_F(DialogManagerTest, QuitEndsTheModalRunAndStaysForTheLoopOutside) {
  // The look does not call EndDialog; the quit message alone has to end the run, which then
  // answers 0.
  OnceUp([&](HWND) { queues.PostQuitMessage(3); });
  EXPECT_EQ(Run(kDialog), 0);
  MSG message;
  // GetMessageW returns 0 for WM_QUIT, so the message must still be there for this loop, with its
  // exit code 3.
  EXPECT_EQ(queues.GetMessageW(&message, nullptr, 0, 0), 0);
  EXPECT_EQ(message.wParam, 3u);
}

TEST_F(DialogManagerTest, TemplatePictureGoesWithItsDialog) {
  HGDIOBJ picture = nullptr;
  OnceUp([&](HWND dialog) {
    HWND control = dialogs.GetDlgItem(dialog, 20);
    // The handle is kept because the control cannot be asked once the dialog is gone. This bitmap
    // came from the template, so unlike one set by a program it goes with the control.
    picture =
        reinterpret_cast<HGDIOBJ>(windows.SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
    // The template's 15 x 13 units would make 30 x 26 pixels; the control takes the bitmap's size
    // instead, from (4, 30) to (12, 38).
    EXPECT_EQ(ScreenRect(control), (RECT{4, 30, 12, 38})) << "the bitmap's 8 x 8";
    dialogs.EndDialog(dialog, IDOK);
  });
  Run(kPictureDialog);
  ASSERT_NE(picture, nullptr);
  BITMAP description;
  // An answer of 0 means that the handle no longer names an object.
  EXPECT_EQ(gdi.GetObjectW(picture, sizeof(BITMAP), &description), 0) << "deleted";
}

}  // namespace
}  // namespace corv::test
