// The built-in controls, each in a plain parent window that records what they tell
// it: list boxes and spinners, edit fields, buttons, pictures and date-time pickers.
#include <gtest/gtest.h>

#include "support/WindowFixture.h"

namespace corv::test {
namespace {

// The tests create controls as children of one parent window, send them messages directly, and
// check what comes back through replies, window text and screen rectangles. ParentProc is a plain
// function, so it reaches the test through two globals: the window manager pointer and the list of
// notifications. The fixture's constructor resets both before it creates the parent, so no test
// sees what an earlier one recorded. Codes picks one control's notifications out of the shared
// list by id, so controls that are checked apart need different ids.
constexpr WORD kPicture = 10;

std::vector<std::pair<WORD, WORD>> notifications;  // control id, code
WindowManager* parentWindows = nullptr;

LRESULT ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_COMMAND carries the control id in the low word of wParam and the notification code in the
  // high word. Recording does not consume the message, which still goes on to the default
  // procedure.
  if (message == WM_COMMAND) notifications.emplace_back(LOWORD(wParam), HIWORD(wParam));
  return parentWindows->DefWindowProcW(window, message, wParam, lParam);
}

const ModuleResources& Pictures() {
  // Six by four pixels need 24 entries. The object is static because callers receive a reference
  // to it.
  static const ModuleResources resources{
      .bitmaps = {{kPicture, 6, 4, std::vector<std::uint32_t>(24, 0xFF00FF00)}}};
  return resources;
}

class ControlsTest : public WindowFixture {
 protected:
  ControlsTest() {
    // Set before the parent is created, since creation already sends messages to ParentProc, which
    // calls through this pointer.
    parentWindows = &windows;
    notifications.clear();
    WNDCLASSW parentClass;
    parentClass.lpfnWndProc = &ParentProc;
    parentClass.lpszClassName = u"Parent";
    windows.RegisterClassW(&parentClass);
    // A popup without caption or border, so its client area starts at screen (0, 26), and a
    // control placed at (4, 4) appears at (4, 30). The rectangles expected below rest on this.
    parent = windows.CreateWindowExW(0, u"Parent", u"Parent", WS_POPUP | WS_VISIBLE, 0, 26, 240,
                                     268, nullptr, nullptr, nullptr, nullptr);
    Attach(Pictures());
  }

  HWND Control(const char16_t* className, WORD id, DWORD style, int width = 200, int height = 20,
               const char16_t* text = u"") {
    // For a child window the menu argument holds the control id, hence the cast. Controls of one
    // test all lie at (4, 4) and may overlap, which does not matter because messages go to them by
    // handle.
    return windows.CreateWindowExW(
        0, className, text, WS_CHILD | WS_VISIBLE | style, 4, 4, width, height, parent,
        reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), Module(), nullptr);
  }
  LRESULT Send(HWND control, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return windows.SendMessageW(control, message, wParam, lParam);
  }
  LRESULT Add(HWND list, const char16_t* text) {
    return Send(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  std::u16string ItemText(HWND list, WPARAM index) {
    // LB_GETTEXT is not told the buffer's size, so item texts must fit in 64 units with their
    // terminator.
    char16_t text[64] = {};
    Send(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
  }
  // Goes straight to the control, past the queue and the focus, and no WM_CHAR follows from it;
  // text has to come through Type.
  void Key(HWND control, UINT virtualKey) { Send(control, WM_KEYDOWN, virtualKey); }
  void Type(HWND control, std::u16string_view text) {
    for (char16_t unit : text) Send(control, WM_CHAR, unit);
  }
  std::vector<WORD> Codes(WORD id) {
    std::vector<WORD> codes;
    for (auto [control, code] : notifications) {
      if (control == id) codes.push_back(code);
    }
    return codes;
  }

  HWND parent = nullptr;
};

TEST_F(ControlsTest, SortedListBoxOrdersByTextWithoutRegardToCase) {
  HWND list = Control(u"listbox", 1, LBS_SORT | LBS_NOTIFY);
  EXPECT_EQ(Add(list, u"beta"), 0);
  EXPECT_EQ(Add(list, u"Alpha"), 0);
  EXPECT_EQ(Add(list, u"gamma"), 2);
  // The list is now Alpha, alpha, beta, gamma: the new item goes behind the one it equals and
  // pushes beta to index 2 and gamma to 3.
  EXPECT_EQ(Add(list, u"alpha"), 1) << "after its equal";
  EXPECT_EQ(ItemText(list, 0), u"Alpha");
  EXPECT_EQ(ItemText(list, 3), u"gamma");
  HWND plain = Control(u"listbox", 2, 0);
  Add(plain, u"b");
  EXPECT_EQ(Add(plain, u"a"), 1) << "unsorted: at the end";
}

TEST_F(ControlsTest, ListBoxSelectionAndItemData) {
  HWND list = Control(u"listbox", 1, LBS_NOTIFY);
  for (const char16_t* text : {u"one", u"two", u"three"}) Add(list, text);
  EXPECT_EQ(Send(list, LB_GETCURSEL), LB_ERR);
  EXPECT_EQ(Send(list, LB_SETCURSEL, 1), 1);
  // Removing the selection answers LB_ERR all the same; a bad index changes nothing.
  EXPECT_EQ(Send(list, LB_SETCURSEL, 7), LB_ERR);
  EXPECT_EQ(Send(list, LB_GETCURSEL), 1);
  // The selected "two" moves from index 1 to 2 because the new item goes in before it.
  Send(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"zero"));
  EXPECT_EQ(Send(list, LB_GETCURSEL), 2) << "the selection moves with its item";
  EXPECT_EQ(Send(list, LB_SETCURSEL, static_cast<WPARAM>(-1)), LB_ERR);
  EXPECT_EQ(Send(list, LB_GETCURSEL), LB_ERR);

  EXPECT_EQ(Send(list, LB_SETITEMDATA, 3, -5), LB_OKAY);
  EXPECT_EQ(Send(list, LB_GETITEMDATA, 3), -5);
  // With "zero" in front there are four items, so index 3 is the last valid one.
  EXPECT_EQ(Send(list, LB_GETITEMDATA, 4), LB_ERR);
  EXPECT_EQ(Send(list, LB_SETITEMDATA, 9, 1), LB_ERR);
  EXPECT_EQ(Send(list, LB_GETTEXTLEN, 3), 5);
  // The search starts after the given index, so -1 starts it at the first item. Case is ignored.
  EXPECT_EQ(
      Send(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"TWO")), 2);
  // Starting after index 2 it looks at "three" first, then goes on from the top and finds index 0.
  EXPECT_EQ(Send(list, LB_FINDSTRINGEXACT, 2, reinterpret_cast<LPARAM>(u"zero")), 0) << "wraps";
  // The whole text has to match; "tw" is just the beginning of "two".
  EXPECT_EQ(Send(list, LB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(u"tw")), LB_ERR);

  Send(list, LB_SETCURSEL, 2);
  // The answer is the number of items left, three of four. The deleted item was the selected one,
  // so no selection remains.
  EXPECT_EQ(Send(list, LB_DELETESTRING, 2), 3);
  EXPECT_EQ(Send(list, LB_GETCURSEL), LB_ERR);
  EXPECT_EQ(Send(list, LB_DELETESTRING, 3), LB_ERR);
  EXPECT_TRUE(Codes(1).empty()) << "a program's own changes are not told";
}

TEST_F(ControlsTest, SpinnerTurnsItsListBoxWithLeftAndRight) {
  HWND list = Control(u"listbox", 1, LBS_NOTIFY);
  // UDS_AUTOBUDDY takes the window created just before as the buddy, so the list box has to be
  // created first.
  HWND spinner =
      Control(UPDOWN_CLASSW, 2, UDS_AUTOBUDDY | UDS_WRAP | UDS_ALIGNRIGHT | UDS_HORZ, 12, 12);
  EXPECT_EQ(Send(spinner, UDM_GETBUDDY), reinterpret_cast<LRESULT>(list));
  // The list box covers x 4 to 204, so a spinner 12 wide starts at 204 - 12 = 192. Its height is
  // the list box's 20, not the 12 asked for.
  EXPECT_EQ(ScreenRect(spinner), (RECT{192, 30, 204, 50})) << "over the list box's right end";
  for (const char16_t* text : {u"a", u"b", u"c"}) Add(list, text);
  // The key is sent to the list box, not to the spinner; the buddy link is what makes it change
  // the selection.
  Key(list, VK_RIGHT);
  EXPECT_EQ(Send(list, LB_GETCURSEL), 0) << "from no selection to the first item";
  Key(list, VK_LEFT);
  EXPECT_EQ(Send(list, LB_GETCURSEL), 2) << "wraps around";
  Key(list, VK_RIGHT);
  EXPECT_EQ(Send(list, LB_GETCURSEL), 0);
  EXPECT_EQ(Codes(1), (std::vector<WORD>{LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE}));

  // Without UDS_WRAP the spinner stops at the ends.
  windows.SetWindowLongW(spinner, GWL_STYLE, static_cast<LONG>(WS_CHILD | WS_VISIBLE));
  Key(list, VK_LEFT);
  EXPECT_EQ(Send(list, LB_GETCURSEL), 0);
  // Without a spinner the keys do nothing to a list box.
  Send(spinner, UDM_SETBUDDY, 0);
  Key(list, VK_RIGHT);
  EXPECT_EQ(Send(list, LB_GETCURSEL), 0);
  // Neither the key stopped at the first item nor the one without a spinner added a notification
  // to the three from before.
  EXPECT_EQ(Codes(1).size(), 3u);
}

TEST_F(ControlsTest, ListBoxTellsItsFocus) {
  // The style has no LBS_NOTIFY, yet the focus codes are expected.
  HWND list = Control(u"listbox", 1, 0);
  HWND edit = Control(u"edit", 2, ES_AUTOHSCROLL);
  windows.SetFocus(list);
  windows.SetFocus(edit);
  windows.SetFocus(nullptr);
  EXPECT_EQ(Codes(1), (std::vector<WORD>{LBN_SETFOCUS, LBN_KILLFOCUS}));
  EXPECT_EQ(Codes(2), (std::vector<WORD>{EN_SETFOCUS, EN_KILLFOCUS}));
}

TEST_F(ControlsTest, EditFieldTypesAtTheCaretAndErasesWithBackspace) {
  HWND edit = Control(u"edit", 1, ES_AUTOHSCROLL, 200, 20, u"hello");
  windows.SetFocus(edit);
  Type(edit, u"!");
  EXPECT_EQ(Text(edit), u"hello!") << "the caret is at the end after the focus came";
  // Selects the five characters of "hello" and leaves the "!" outside, so the "b" replaces them
  // and "ye" follows at the caret.
  Send(edit, EM_SETSEL, 0, 5);
  Type(edit, u"bye");
  EXPECT_EQ(Text(edit), u"bye!") << "typing replaces the selection";
  // The caret stands behind "bye", so the two backspaces take the "e" and the "y" and leave the
  // "!" after it.
  Type(edit, u"\b\b");
  EXPECT_EQ(Text(edit), u"b!");
  Send(edit, EM_SETSEL, 0, -1);
  Type(edit, u"\b");
  EXPECT_EQ(Text(edit), u"");
  Type(edit, u"\b");
  EXPECT_EQ(Text(edit), u"");
  Type(edit, u"a\tb\r");
  EXPECT_EQ(Text(edit), u"ab") << "a single line takes no control characters";
  // Neither value can be a position in "ab", so an answer that is not written shows up as a
  // failure.
  DWORD start = 9;
  DWORD end = 9;
  Send(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  Send(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(end, 2u) << "-1 removes the selection and keeps the caret";
  // One EN_CHANGE per change the user made; the backspace on an empty field made none.
  std::vector<WORD> told(10, EN_CHANGE);
  // The nine changes are one for "!", three for "bye", three for the backspaces that erased
  // something, and two for "a" and "b". The focus code comes before them, which makes ten.
  told[0] = EN_SETFOCUS;
  EXPECT_EQ(Codes(1), told);
}

TEST_F(ControlsTest, EditFieldsRefuseWhatTheyCannotTake) {
  HWND readOnly = Control(u"edit", 1, ES_MULTILINE | ES_READONLY, 200, 40, u"fixed");
  Type(readOnly, u"x\b");
  EXPECT_EQ(Text(readOnly), u"fixed");
  HWND digits = Control(u"edit", 2, ES_NUMBER | ES_AUTOHSCROLL);
  Type(digits, u"1a2");
  EXPECT_EQ(Text(digits), u"12");
  // Without ES_AUTOHSCROLL a field takes no more than it can show: 40 pixels are five
  // characters of 8.
  HWND narrow = Control(u"edit", 3, 0, 40, 20);
  Type(narrow, u"abcdefg");
  EXPECT_EQ(Text(narrow), u"abcde");
  // The refused "f" and "g" are told as EN_MAXTEXT, so that is the last code.
  EXPECT_EQ(Codes(3).back(), EN_MAXTEXT);
  HWND lines = Control(u"edit", 4, ES_MULTILINE, 200, 40);
  Type(lines, u"a\rb");
  EXPECT_EQ(Text(lines), u"a\r\nb");
}

TEST_F(ControlsTest, CheckBoxesTurnOnTheActionKey) {
  HWND automatic = Control(u"button", 1, BS_AUTOCHECKBOX);
  HWND manual = Control(u"button", 2, BS_CHECKBOX);
  Key(automatic, VK_TACTION);
  EXPECT_EQ(Send(automatic, BM_GETCHECK), static_cast<LRESULT>(BST_CHECKED));
  Send(automatic, BM_CLICK);
  EXPECT_EQ(Send(automatic, BM_GETCHECK), static_cast<LRESULT>(BST_UNCHECKED));
  Key(manual, VK_TACTION);
  // BS_CHECKBOX reports the click but leaves its state alone; the change comes from BM_SETCHECK
  // below, which adds no click of its own.
  EXPECT_EQ(Send(manual, BM_GETCHECK), static_cast<LRESULT>(BST_UNCHECKED))
      << "its owner checks it";
  Send(manual, BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(dialogs.IsDlgButtonChecked(parent, 2), BST_CHECKED);
  EXPECT_EQ(Codes(1), (std::vector<WORD>{BN_CLICKED, BN_CLICKED}));
  EXPECT_EQ(Codes(2), (std::vector<WORD>{BN_CLICKED}));
}

TEST_F(ControlsTest, PictureTakesItsBitmapsSizeAndDeletesOnlyWhatItLoaded) {
  HWND picture = Control(u"static", 1, SS_BITMAP, 30, 26);
  HBITMAP own = resources.LoadBitmapW(Module(), MAKEINTRESOURCEW(kPicture));
  // The control shrinks from 30 x 26 to the bitmap, so its right edge is 4 + 6 = 10 and its bottom
  // 30 + 4 = 34.
  Send(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(own));
  EXPECT_EQ(ScreenRect(picture), (RECT{4, 30, 10, 34})) << "6 x 4, the bitmap's size";
  EXPECT_EQ(Send(picture, STM_GETIMAGE, IMAGE_BITMAP), reinterpret_cast<LRESULT>(own));
  HWND framed = Control(u"static", 2, SS_BITMAP | SS_REALSIZECONTROL, 30, 26);
  // SS_REALSIZECONTROL keeps the control's own size: 4 + 30 = 34 and 30 + 26 = 56.
  Send(framed, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(own));
  EXPECT_EQ(ScreenRect(framed), (RECT{4, 30, 34, 56}));
  windows.DestroyWindow(picture);
  windows.DestroyWindow(framed);
  BITMAP description;
  // A nonzero answer shows that the handle outlived both controls. The test loaded the bitmap, so
  // it also deletes it.
  EXPECT_NE(gdi.GetObjectW(own, sizeof(BITMAP), &description), 0) << "still the program's";
  EXPECT_EQ(description.bmWidth, 6);
  EXPECT_TRUE(gdi.DeleteObject(own));
}

struct PickerCase {
  const char16_t* format;
  const char16_t* shown;
};

TEST_F(ControlsTest, PickerShowsItsTimeInItsFormat) {
  // Quoted parts are copied as they stand, a doubled quote gives one quote, and a quote left open
  // runs to the end of the format. Hour 22 is 10 with "h" and 22 with "H"; a doubled letter pads
  // to two digits.
  const PickerCase cases[] = {
      {u"'From: 'h':'mm tt", u"From: 10:05 PM"},
      {u"'Until: 'HH':'mm", u"Until: 22:05"},
      {u"hh:mm t", u"10:05 P"},
      {u"H 'o''clock'", u"22 o'clock"},
      {u"''d/M/yy", u"'8/3/07"},
      {u"dddd d MMMM yyyy", u"Thursday 8 March 2007"},
      {u"ddd, MMM dd", u"Thu, Mar 08"},
      {u"s ss 'x", u"9 09 x"},
  };
  HWND picker = Control(DATETIMEPICK_CLASSW, 1, DTS_APPCANPARSE);
  // The third field is the day of the week, with Sunday as 0, and the day of the month comes
  // fourth.
  SYSTEMTIME evening{2007, 3, 4, 8, 22, 5, 9, 0};
  ASSERT_TRUE(Send(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&evening)));
  for (const PickerCase& each : cases) {
    Send(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(each.format));
    EXPECT_EQ(Text(picker), each.shown);
  }
  Send(picker, DTM_SETFORMATW, 0, 0);
  EXPECT_EQ(Text(picker), u"3/8/2007") << "the short date without a format";
  HWND clock = Control(DATETIMEPICK_CLASSW, 2, DTS_TIMEFORMAT);
  Send(clock, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&evening));
  EXPECT_EQ(Text(clock), u"10:05:09 PM");
}

TEST_F(ControlsTest, PickerEditsHourAndMinute) {
  HWND picker = Control(DATETIMEPICK_CLASSW, 1, DTS_APPCANPARSE);
  Send(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"HH':'mm"));
  SYSTEMTIME evening{2026, 12, 2, 22, 23, 59, 0, 0};
  Send(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&evening));
  windows.SetFocus(picker);
  Key(picker, VK_RIGHT);
  EXPECT_EQ(Text(picker), u"00:59") << "the hour wraps";
  // The action key moves between the hour and the minute, so pressing it a second time returns to
  // the hour.
  Key(picker, VK_TACTION);
  Key(picker, VK_RIGHT);
  EXPECT_EQ(Text(picker), u"00:00") << "so does the minute, alone";
  Key(picker, VK_TACTION);
  Type(picker, u"0745");
  EXPECT_EQ(Text(picker), u"07:45") << "two digits of hour, then the minute";
  Type(picker, u"9");
  EXPECT_EQ(Text(picker), u"07:09");
  // After the 9, a 7 would make 97, above 59, so it begins a new entry and gives 07.
  Type(picker, u"7");
  EXPECT_EQ(Text(picker), u"07:07") << "97 is no minute: the 7 starts again";
  SYSTEMTIME read;
  EXPECT_EQ(Send(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&read)),
            static_cast<LRESULT>(GDT_VALID));
  EXPECT_EQ(read.wHour, 7);
  EXPECT_EQ(read.wMinute, 7);
  EXPECT_EQ(read.wDay, 22) << "the date stays";

  SYSTEMTIME bad{2026, 13, 0, 1, 0, 0, 0, 0};
  EXPECT_FALSE(Send(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)));
  EXPECT_FALSE(Send(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0)) << "it has no DTS_SHOWNONE";
  // Both refused calls must leave the time as it was.
  EXPECT_EQ(Text(picker), u"07:07");
}

}  // namespace
}  // namespace corv::test
