// The text dump of a top-level window: its first line, one line per child with its
// flags in their fixed order, texts escaped as JSON strings, and the soft keys.
#include <gtest/gtest.h>

#include "support/WindowFixture.h"

namespace corv::test {
namespace {

// FrameProc has no other way to the fixture's manager. The constructor sets it before a test
// creates a window.
WindowManager* frameWindows = nullptr;

LRESULT FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return frameWindows->DefWindowProcW(window, message, wParam, lParam);
}

class WindowDumpTest : public WindowFixture {
 protected:
  WindowDumpTest() {
    frameWindows = &windows;
    WNDCLASSW frameClass;
    frameClass.lpfnWndProc = &FrameProc;
    frameClass.lpszClassName = u"Frame";
    windows.RegisterClassW(&frameClass);
  }

  // Children share x, width and height and differ in y, so a dump line is recognized by its y: 10
  // in the frame is 36 on the screen, as the frame starts at 26. A child's number travels in the
  // menu argument.
  HWND Child(HWND parent, const char16_t* className, int id, const char16_t* text, DWORD style,
             int y) {
    return windows.CreateWindowExW(0, className, text, WS_CHILD | style, 2, y, 100, 10, parent,
                                   reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr,
                                   nullptr);
  }
  HFONT Font(LONG weight, BYTE pitch) {
    LOGFONTW font;
    font.lfHeight = -16;
    font.lfWeight = weight;
    font.lfPitchAndFamily = pitch;
    HFONT made = gdi.CreateFontIndirectW(&font);
    // Remembered for the destructor, because a control does not own the font that WM_SETFONT gives
    // it.
    fonts.push_back(made);
    return made;
  }
  ~WindowDumpTest() override {
    for (HFONT font : fonts) gdi.DeleteObject(font);
  }

  std::vector<HFONT> fonts;
};

TEST_F(WindowDumpTest, ShowsEveryChildWithItsFlags) {
  HWND frame =
      windows.CreateWindowExW(0, u"Frame", u"Tab\t\"Quote\" \\ \u00E9", WS_POPUP | WS_VISIBLE, 0,
                              26, 240, 268, nullptr, nullptr, nullptr, nullptr);
  Child(frame, u"static", 1, u"Line\r\nTwo\x01", WS_DISABLED, 0);
  HWND edit = Child(frame, u"edit", 2, u"typed", WS_VISIBLE | ES_AUTOHSCROLL, 10);
  HWND check = Child(frame, u"button", 3, u"Check", WS_VISIBLE | BS_AUTOCHECKBOX, 20);
  HWND mono = Child(frame, u"static", 4, u"Mono", WS_VISIBLE, 30);
  HWND list = Child(frame, u"listbox", 5, u"", WS_VISIBLE, 40);
  // 0xFFFF is the usual number of labels that are not addressed. The dump shows it unsigned, as
  // 65535.
  Child(frame, u"static", 0xFFFF, u"", WS_VISIBLE, 50);
  windows.SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(Font(FW_NORMAL, FIXED_PITCH)), 0);
  // Bold with a variable pitch shows just "bold". Together with the check and the focus set below,
  // this child has three flags, which fixes their order.
  windows.SendMessageW(check, WM_SETFONT, reinterpret_cast<WPARAM>(Font(FW_BOLD, VARIABLE_PITCH)),
                       0);
  windows.SendMessageW(mono, WM_SETFONT, reinterpret_cast<WPARAM>(Font(FW_BOLD, FIXED_PITCH)), 0);
  windows.SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  // An added item is not selected, so the list's text is still empty in the first dump.
  windows.SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Item"));
  windows.SetFocus(check);
  // The accented letter comes out as its two UTF-8 bytes, not as an escape. The soft-key line is
  // there although the frame has no bar.
  EXPECT_EQ(Dump(frame),
            "window \"Tab\\t\\\"Quote\\\" \\\\ \xC3\xA9\" class=Frame\n"
            "1 static \"Line\\r\\nTwo\\u0001\" 2,26 100x10 hidden disabled\n"
            "2 edit \"typed\" 2,36 100x10 fixed\n"
            "3 button \"Check\" 2,46 100x10 bold focused checked\n"
            "4 static \"Mono\" 2,56 100x10 bold fixed\n"
            "5 listbox \"\" 2,66 100x10\n"
            "65535 static \"\" 2,76 100x10\n"
            "softkeys \"\" \"\"\n");
  // A list box shows its selected item.
  windows.SendMessageW(list, LB_SETCURSEL, 0, 0);
  EXPECT_NE(Dump(frame).find("5 listbox \"Item\" 2,66 100x10\n"), std::string::npos);
  windows.DestroyWindow(frame);
  // A destroyed window gives no dump at all, which differs from an empty text.
  EXPECT_FALSE(system.Dump(frame).has_value());
}

}  // namespace
}  // namespace corv::test
