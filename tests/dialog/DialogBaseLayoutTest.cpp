// DialogBase's layout pass and its scrolling of the focus into view, on real
// templates run through the window system. Templates use "Segoe" 9 pt: a dialog
// unit is 2 pixels each way; the work area is 240 x 268.
#include <gtest/gtest.h>

#include "support/DialogFixture.h"

namespace corv::test {
namespace {

constexpr WORD kLayoutDialog = 500;
constexpr WORD kTallDialog = 501;
constexpr WORD kOverflowDialog = 502;
constexpr WORD kFlushDialog = 503;

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | DS_SETFONT;
constexpr DWORD kSpinnerStyle = UDS_WRAP | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY |
                                UDS_ARROWKEYS | UDS_HORZ | UDS_EXPANDABLE;

DialogResource Template(WORD id, std::vector<DialogItemResource> items) {
  return DialogResource{.id = id,
                        .caption = u"Layout",
                        .style = kDialogStyle,
                        .cx = 114,
                        .cy = 116,
                        .fontFace = u"Segoe",
                        .pointSize = 9,
                        .items = std::move(items)};
}

const ModuleResources& Templates() {
  static const ModuleResources resources{
      .dialogs =
          {
              Template(kLayoutDialog,
                       {
                           {2000, UPDOWN_CLASSW, u"", 0, 0, 6, 6, kSpinnerStyle},
                           {2001, u"static", u"Label", 2, 1, 110, 9, SS_LEFT},
                           {2002, u"static", u"Centred", 2, 11, 50, 9, SS_CENTER},
                           {2003, u"static", u"%wFixed", 10, 21, 20, 9, SS_CENTER},
                           {2004, u"static", u"Spinner:", 2, 31, 110, 9, SS_LEFT},
                           {2005, u"listbox", u"", 2, 40, 110, 10, LBS_NOTIFY},
                           {2006, UPDOWN_CLASSW, u"%wSpin", 0, 0, 6, 6, kSpinnerStyle},
                           {2007, u"static", u"License:", 2, 52, 110, 9, SS_LEFT},
                           {2008, u"edit", u"Text", 2, 61, 110, 27,
                            ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY},
                           {2009, u"edit", u"", 2, 90, 110, 11, ES_AUTOHSCROLL},
                       }),
              // A fixed label below the work area (260..280 pixels).
              Template(kTallDialog,
                       {
                           {2101, u"static", u"Label", 2, 1, 110, 9, SS_LEFT},
                           {2102, u"static", u"%wLow", 2, 130, 110, 10, SS_LEFT},
                       }),
              // The focused field reaches 10 pixels below the work area (256..278).
              Template(kOverflowDialog,
                       {
                           {2201, u"static", u"Top", 2, 1, 110, 9, SS_LEFT},
                           {2202, u"static", u"Name:", 2, 120, 110, 8, SS_LEFT},
                           {2203, u"edit", u"", 2, 128, 110, 11, ES_AUTOHSCROLL},
                           {2204, u"static", u"Below", 2, 140, 110, 9, SS_LEFT},
                       }),
              // The focused field ends exactly at the work area's height (246..268).
              Template(kFlushDialog,
                       {
                           {2301, u"static", u"Name:", 2, 114, 110, 9, SS_LEFT},
                           {2302, u"edit", u"", 2, 123, 110, 11, ES_AUTOHSCROLL},
                       }),
          },
  };
  return resources;
}

bool HasVerticalScroll(WindowManager& windows, HWND window) {
  return (static_cast<DWORD>(windows.GetWindowLongW(window, GWL_STYLE)) & WS_VSCROLL) != 0;
}

class DialogBaseLayoutTest : public DialogFixture {
 protected:
  DialogBaseLayoutTest() { Attach(Templates()); }

  void Relayout(HWND dialog) { windows.SendMessageW(dialog, WM_SIZE, SIZE_RESTORED, 0); }
  HWND Buddy(HWND dialog, int id) {
    return reinterpret_cast<HWND>(windows.SendMessageW(Item(dialog, id), UDM_GETBUDDY, 0, 0));
  }
};

TEST_F(DialogBaseLayoutTest, FitsTheTemplateToTheScreen) {
  auto dialog = MakeDialog([&](TestDialog& shown) {
    HWND window = shown.Window();
    EXPECT_EQ(ScreenRect(window), (RECT{0, 26, 240, 294})) << "full screen: the work area";
    // A left-aligned label at left 4 is stretched to 232, its right edge at 236.
    EXPECT_EQ(ClientRect(window, 2001), (RECT{4, 2, 236, 20}));
    // A centred text 100 wide moves to (240 - 100) / 2.
    EXPECT_EQ(ClientRect(window, 2002), (RECT{70, 22, 170, 40}));
    // A "%w" control is neither centred nor stretched.
    EXPECT_EQ(ClientRect(window, 2003), (RECT{20, 42, 60, 60}));
    // The read-only text is stretched and never shifted against its label.
    EXPECT_EQ(ClientRect(window, 2008), (RECT{4, 122, 236, 176}));
    // The focused list box stands a pixel right of its label, the other field a
    // pixel left; both keep their right edge at 236.
    EXPECT_EQ(ClientRect(window, 2005), (RECT{5, 80, 236, 100}));
    EXPECT_EQ(ClientRect(window, 2009), (RECT{3, 180, 236, 202}));
    EXPECT_TRUE(shown.Unfocused().contains(Item(window, 2009)));
    EXPECT_FALSE(shown.Unfocused().contains(Item(window, 2005)));
    EXPECT_FALSE(HasVerticalScroll(windows, window));
    // A later pass keeps the margins equal: the right edge is as far from 240 as the
    // left edge is from 0, less the unfocused field's pixel.
    Relayout(window);
    EXPECT_EQ(ClientRect(window, 2005), (RECT{5, 80, 235, 100}));
    EXPECT_EQ(ClientRect(window, 2009), (RECT{3, 180, 236, 202}));
    EXPECT_EQ(ClientRect(window, 2001), (RECT{4, 2, 236, 20}));
  });
  EXPECT_EQ(dialog->DoModal(kLayoutDialog, nullptr), IDOK);
}

TEST_F(DialogBaseLayoutTest, UpDownControlsAreJoinedToTheChildBeforeThemAtEveryPass) {
  auto dialog = MakeDialog([&](TestDialog& shown) {
    HWND window = shown.Window();
    EXPECT_EQ(Buddy(window, 2000), nullptr) << "the first child has no child before it";
    EXPECT_TRUE(shown.Fixed().contains(Item(window, 2006)));
    EXPECT_EQ(Buddy(window, 2006), Item(window, 2005)) << "joined although it is fixed";
    // Its arrows sit over the right end of the list box.
    EXPECT_EQ(ClientRect(window, 2006), (RECT{224, 80, 236, 100}));
    windows.SendMessageW(Item(window, 2006), UDM_SETBUDDY, 0, 0);
    ASSERT_EQ(Buddy(window, 2006), nullptr);
    Relayout(window);
    EXPECT_EQ(Buddy(window, 2006), Item(window, 2005));
  });
  dialog->DoModal(kLayoutDialog, nullptr);
}

TEST_F(DialogBaseLayoutTest, ScrollStyleFollowsTheLowestChildAndNarrowsTheLayout) {
  auto dialog = MakeDialog([&](TestDialog& shown) {
    HWND window = shown.Window();
    // The fixed label below the work area still counts; this pass had no scroll bar.
    EXPECT_TRUE(HasVerticalScroll(windows, window));
    EXPECT_EQ(ClientRect(window, 2101).right, 236);
    EXPECT_EQ(ClientRect(window, 2102), (RECT{4, 260, 224, 280})) << "fixed: left alone";
    // With the style set, the width is the work area's less the scroll bar's (7).
    Relayout(window);
    EXPECT_EQ(ClientRect(window, 2101), (RECT{4, 2, 229, 20}));
    // Once nothing reaches below the work area the style goes again.
    windows.MoveWindow(Item(window, 2102), 4, 200, 220, 20, TRUE);
    Relayout(window);
    EXPECT_FALSE(HasVerticalScroll(windows, window));
    EXPECT_EQ(ClientRect(window, 2101).right, 229) << "the pass began with the scroll bar";
    Relayout(window);
    EXPECT_EQ(ClientRect(window, 2101).right, 236);
  });
  dialog->DoModal(kTallDialog, nullptr);
}

TEST_F(DialogBaseLayoutTest, WorkAreaResetScrollsTheFocusedFieldAndWhatFollowsIntoView) {
  auto dialog = MakeDialog([&](TestDialog& shown) {
    HWND window = shown.Window();
    ASSERT_EQ(windows.GetFocus(), Item(window, 2203));
    windows.SendMessageW(window, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
    // 10 pixels too low: everything moves up 11.
    EXPECT_EQ(ClientRect(window, 2203).bottom, 267);
    EXPECT_EQ(ClientRect(window, 2204).top, 269);
    EXPECT_EQ(ClientRect(window, 2201).top, -9);
    std::vector<MSG> resets = shown.Seen(DM_RESETSCROLL);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].wParam, 0u) << "scrolled";
    EXPECT_EQ(resets[0].lParam, 1);
  });
  dialog->DoModal(kOverflowDialog, nullptr);
}

TEST_F(DialogBaseLayoutTest, OtherSettingChangesAreLeftToTheDialogManager) {
  auto dialog = MakeDialog([&](TestDialog& shown) {
    HWND window = shown.Window();
    RECT before = ClientRect(window, 2203);
    for (WPARAM change : {WPARAM{0}, WPARAM{0x3001}, WPARAM{0x1234}}) {
      windows.SendMessageW(window, WM_SETTINGCHANGE, change, 0);
    }
    EXPECT_EQ(ClientRect(window, 2203), before);
    EXPECT_TRUE(shown.Seen(DM_RESETSCROLL).empty());
  });
  dialog->DoModal(kOverflowDialog, nullptr);
}

TEST_F(DialogBaseLayoutTest, FocusedFieldEndingAtTheWorkAreasHeightIsNotScrolled) {
  auto dialog = MakeDialog([&](TestDialog& shown) {
    HWND window = shown.Window();
    ASSERT_EQ(ClientRect(window, 2302).bottom, 268);
    windows.SendMessageW(window, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
    EXPECT_EQ(ClientRect(window, 2302).bottom, 268);
    std::vector<MSG> resets = shown.Seen(DM_RESETSCROLL);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].wParam, 1u) << "nothing scrolled";
    EXPECT_EQ(resets[0].lParam, 1);
  });
  dialog->DoModal(kFlushDialog, nullptr);
}

}  // namespace
}  // namespace corv::test
