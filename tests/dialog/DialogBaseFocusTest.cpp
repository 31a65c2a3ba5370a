// DialogBase's focus shifts and Back key, driven by the phone's keys on a real
// template: up and down move the focus along the child order, the focused field or
// list box stands a pixel right of its label's left edge, the others a pixel left;
// Back erases in an edit field and ends the dialog elsewhere.
#include <gtest/gtest.h>

#include "support/DialogFixture.h"

namespace corv::test {
namespace {

constexpr WORD kFocusDialog = 600;
constexpr WORD kNoFocusDialog = 601;
constexpr WORD kMenu = 600;

const ModuleResources& Templates() {
  static const ModuleResources resources{
      .dialogs = {{.id = kFocusDialog,
                   .caption = u"Focus",
                   .style = WS_POPUP | WS_CAPTION | DS_SETFONT,
                   .cx = 114,
                   .cy = 116,
                   .fontFace = u"Segoe",
                   .pointSize = 9,
                   .items =
                       {
                           // A field without a label before it.
                           {3000, u"edit", u"", 2, 1, 110, 11, ES_AUTOHSCROLL},
                           {3001, u"static", u"Name:", 2, 14, 110, 9, SS_LEFT},
                           {3002, u"edit", u"", 2, 24, 110, 11, ES_AUTOHSCROLL},
                           {3003, u"static", u"Pick:", 2, 37, 110, 9, SS_LEFT},
                           {3004, u"listbox", u"", 2, 47, 110, 10, LBS_NOTIFY},
                           {3005, u"static", u"Not focusable", 2, 59, 110, 9, SS_LEFT},
                       }},
                  // Nothing in it takes the focus, as in the About dialog.
                  {.id = kNoFocusDialog,
                   .caption = u"About",
                   .style = WS_POPUP | WS_CAPTION | DS_SETFONT,
                   .cx = 114,
                   .cy = 66,
                   .fontFace = u"Segoe",
                   .pointSize = 9,
                   .items = {{3100, u"static", u"%bAbout", 2, 2, 110, 25, SS_CENTER},
                             {3101, u"edit", u"Licence", 2, 37, 110, 27,
                              ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY}}}},
      .menus = {{kMenu, {{u"OK", IDOK, {}}, {u"Cancel", IDCANCEL, {}}}}},
  };
  return resources;
}

class DialogBaseFocusTest : public DialogFixture {
 protected:
  DialogBaseFocusTest() { Attach(Templates()); }
};

TEST_F(DialogBaseFocusTest, FocusMovesAlongTheChildOrderAndShiftsFieldsAgainstTheirLabels) {
  auto dialog = MakeDialog([&](TestDialog& shown) {
    HWND window = shown.Window();
    auto at = [&](int id) { return ClientRect(window, id); };
    ASSERT_EQ(windows.GetFocus(), Item(window, 3000));
    // The field without a label is never shifted and never counted as unfocused.
    EXPECT_EQ(at(3000), (RECT{4, 2, 236, 24}));
    EXPECT_EQ(at(3002), (RECT{3, 48, 236, 70}));
    EXPECT_EQ(at(3004), (RECT{3, 94, 236, 114}));

    Press(window, "down");
    EXPECT_EQ(windows.GetFocus(), Item(window, 3002));
    EXPECT_EQ(at(3002), (RECT{5, 48, 236, 70}));
    EXPECT_EQ(at(3000), (RECT{4, 2, 236, 24}));
    EXPECT_FALSE(shown.Unfocused().contains(Item(window, 3002)));

    Press(window, "down");
    EXPECT_EQ(windows.GetFocus(), Item(window, 3004));
    EXPECT_EQ(at(3004), (RECT{5, 94, 236, 114}));
    EXPECT_EQ(at(3002), (RECT{3, 48, 236, 70}));
    EXPECT_EQ(shown.Unfocused(), (std::set<HWND>{Item(window, 3002)}));

    // The last control that takes the focus keeps it; labels never take it.
    Press(window, "down");
    EXPECT_EQ(windows.GetFocus(), Item(window, 3004));
    Press(window, "up");
    Press(window, "up");
    EXPECT_EQ(windows.GetFocus(), Item(window, 3000));
    Press(window, "up");
    EXPECT_EQ(windows.GetFocus(), Item(window, 3000));
    EXPECT_FALSE(shown.Unfocused().contains(Item(window, 3000)));
  });
  EXPECT_EQ(dialog->DoModal(kFocusDialog, nullptr), IDOK);
}

TEST_F(DialogBaseFocusTest, BackErasesInAnEditFieldAndEndsTheDialogElsewhere) {
  auto dialog = MakeDialogWithMenu(kMenu, [&](TestDialog& shown) {
    HWND window = shown.Window();
    Press(window, "text:abc");
    Press(window, "back");
    EXPECT_EQ(Text(Item(window, 3000)), u"ab");
    ASSERT_FALSE(shown.ended);
    ASSERT_EQ(shown.Seen(WM_HOTKEY).size(), 1u);
    EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(shown.Seen(WM_HOTKEY)[0].lParam)), VK_TBACK);

    // Another edit field takes the override over from the one that lost the focus.
    Press(window, "down");
    Press(window, "text:xy");
    Press(window, "back");
    EXPECT_EQ(Text(Item(window, 3002)), u"x");
    EXPECT_FALSE(shown.ended);

    // On the list box Back is Back again: the dialog gets IDCANCEL.
    Press(window, "down");
    Press(window, "back");
    EXPECT_TRUE(shown.ended);
  });
  EXPECT_EQ(dialog->DoModal(kFocusDialog, nullptr), IDCANCEL);
  EXPECT_EQ(dialog->Seen(WM_HOTKEY).size(), 2u);
}

TEST_F(DialogBaseFocusTest, DialogOpenedOverItTakesTheFocusAndGivesItBack) {
  auto dialog = MakeDialog([&](TestDialog& shown) {
    HWND window = shown.Window();
    Press(window, "down");
    ASSERT_EQ(ClientRect(window, 3002).left, 5);
    auto about = MakeDialog([&](TestDialog& over) {
      EXPECT_EQ(windows.GetFocus(), Item(over.Window(), 3101)) << "the read-only text";
      EXPECT_EQ(ClientRect(window, 3002).left, 3) << "the field below lost the focus";
      // The read-only text is stretched, never shifted by the layout; having the
      // focus, it stands a pixel right of the static before it (the centred title).
      EXPECT_EQ(ClientRect(over.Window(), 3101), (RECT{11, 74, 236, 128}));
    });
    EXPECT_EQ(about->DoModal(kNoFocusDialog, window), IDOK);
    EXPECT_EQ(windows.GetFocus(), Item(window, 3002));
    EXPECT_EQ(ClientRect(window, 3002).left, 5);
  });
  EXPECT_EQ(dialog->DoModal(kFocusDialog, nullptr), IDOK);
}

TEST_F(DialogBaseFocusTest, SoftKeysSendTheirCommands) {
  auto dialog = MakeDialogWithMenu(kMenu, [&](TestDialog& shown) {
    Press(shown.Window(), "soft2");
    EXPECT_TRUE(shown.ended) << "the right soft key is IDCANCEL";
  });
  EXPECT_EQ(dialog->DoModal(kFocusDialog, nullptr), IDCANCEL);
}

}  // namespace
}  // namespace corv::test
