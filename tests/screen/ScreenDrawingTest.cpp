// The screen as the renderer draws it, read back from its PNG: real templates run
// through the window system with text measured and drawn by pango, and the pixels
// looked at where the controls stand.
#include <gtest/gtest.h>

#include "device/system/screen/Screen.h"
#include "device/system/screen/ScreenImage.h"
#include "device/system/screen/ScreenLook.h"
#include "support/DialogFixture.h"
#include "support/ScreenPixels.h"

namespace corv::test {
namespace {

namespace look = device::look;
namespace screen = device::screen;

constexpr WORD kDrawnDialog = 600;
constexpr WORD kTallDialog = 601;
constexpr WORD kPickerDialog = 602;
constexpr WORD kMenu = 600;
constexpr WORD kIgnoreMenu = 601;
constexpr WORD kLongerMenu = 602;
constexpr WORD kDisc = 600;
constexpr WORD kBold = 3000;
constexpr WORD kPlain = 3001;
constexpr WORD kField = 3002;
constexpr WORD kGreyed = 3003;
constexpr WORD kCentredImage = 3004;
constexpr WORD kCheck = 3005;
constexpr WORD kSpinnerLabel = 3006;
constexpr WORD kSpinner = 3007;
constexpr WORD kPicker = 3008;
constexpr WORD kOtherPicker = 3009;

constexpr DWORD kSpinnerStyle = UDS_WRAP | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY |
                                UDS_ARROWKEYS | UDS_HORZ | UDS_EXPANDABLE;

// An 8 x 8 red square.
std::vector<std::uint32_t> Red() { return std::vector<std::uint32_t>(64, 0xFFD02020); }

std::vector<DialogItemResource> TallItems() {
  std::vector<DialogItemResource> items;
  for (short at = 0; at < 12; ++at) {
    items.push_back({static_cast<WORD>(3100 + at), u"edit", u"", 2, static_cast<short>(1 + 14 * at),
                     110, 11, ES_AUTOHSCROLL});
  }
  return items;
}

// A template as the system's are drawn: 114 x 116 units in "Segoe" 9 points.
DialogResource PhoneDialog(WORD id, const char16_t* caption,
                           std::vector<DialogItemResource> items) {
  return {.id = id,
          .caption = caption,
          .style = WS_POPUP | WS_CAPTION | DS_SETFONT,
          .cx = 114,
          .cy = 116,
          .fontFace = u"Segoe",
          .pointSize = 9,
          .items = std::move(items)};
}

const ModuleResources& Resources() {
  static const ModuleResources resources{
      .dialogs =
          {
              PhoneDialog(
                  kDrawnDialog, u"Drawn",
                  {
                      {kBold, u"static", u"%bSame text", 2, 1, 110, 9, SS_LEFT},
                      {kPlain, u"static", u"Same text", 2, 11, 110, 9, SS_LEFT},
                      {kField, u"edit", u"", 2, 21, 110, 11, ES_AUTOHSCROLL},
                      {kGreyed, u"edit", u"Greyed", 2, 34, 110, 11, ES_AUTOHSCROLL | WS_DISABLED},
                      {kCheck, u"button", u"Check", 2, 47, 110, 10, BS_AUTOCHECKBOX},
                      {kSpinnerLabel, u"static", u"Colour:", 2, 58, 110, 8, SS_LEFT},
                      {kSpinner, u"listbox", u"", 2, 66, 110, 10, LBS_NOTIFY},
                      {kSpinner + 1, UPDOWN_CLASSW, u"", 0, 0, 6, 6, kSpinnerStyle},
                      {kCentredImage, u"static", u"", 2, 78, 60, 20, SS_BITMAP | SS_CENTERIMAGE, 0,
                       kDisc},
                  }),
              PhoneDialog(
                  kPickerDialog, u"Picker",
                  {
                      {kPicker, DATETIMEPICK_CLASSW, u"", 2, 1, 110, 11, DTS_APPCANPARSE},
                      {kOtherPicker, DATETIMEPICK_CLASSW, u"", 2, 13, 110, 11, DTS_APPCANPARSE},
                  }),
              PhoneDialog(kTallDialog, u"Tall", TallItems()),
          },
      .menus = {{kMenu,
                 {{u"Done", 40001, {}}, {u"Menu", 0, {{u"One", 40002, {}}, {u"Two", 40003, {}}}}}},
                {kIgnoreMenu,
                 {{u"Done", 40001, {}},
                  {u"Menu", 0, {{u"Ignore", 40002, {}}, {u"Ignore all", 40003, {}}}}}},
                {kLongerMenu,
                 {{u"Done", 40001, {}},
                  {u"Menu",
                   0,
                   {{u"Ignore", 40002, {}},
                    {u"Ignore all", 40003, {}},
                    {u"Ignore every one of them", 40004, {}}}}}}},
      .bitmaps = {{kDisc, 8, 8, Red()}},
  };
  return resources;
}

bool IsRed(std::uint32_t colour) { return colour == 0xD02020; }

class ScreenDrawingTest : public DialogFixture {
 protected:
  // Text measured by pango, as on the device.
  ScreenDrawingTest() : DialogFixture(nullptr) { Attach(Resources()); }

  // The screen showing the window, as its PNG reads back.
  device::ScreenImage Picture(HWND window) {
    std::optional<device::ScreenImage> drawn = system.Draw(window);
    EXPECT_TRUE(drawn) << "the window is gone";
    if (!drawn) return {};
    Result<device::ScreenImage> read = device::DecodePng(device::EncodePng(*drawn));
    EXPECT_TRUE(read) << read.ErrorMessage();
    if (!read) return {};
    EXPECT_EQ(read->pixels, drawn->pixels) << "the PNG holds what was drawn";
    return *read;
  }
};

TEST_F(ScreenDrawingTest, DrawsTheDialogsTextsPicturesAndSoftKeys) {
  device::ScreenImage image;
  RECT bold;
  RECT plain;
  RECT picture;
  auto dialog = MakeDialogWithMenu(kMenu, [&](TestDialog& drawn) {
    bold = ScreenRect(Item(drawn.Window(), kBold));
    plain = ScreenRect(Item(drawn.Window(), kPlain));
    picture = ScreenRect(Item(drawn.Window(), kCentredImage));
    image = Picture(drawn.Window());
  });
  dialog->DoModal(kDrawnDialog, nullptr);
  ASSERT_EQ(image.width, screen::kWidth);
  ASSERT_EQ(image.height, screen::kHeight);

  // The title bar shows the caption in light letters.
  RECT titleBar{0, 0, screen::kWidth, screen::kTitleBarHeight};
  EXPECT_GT(CountColour(image, titleBar, look::kTitleBar), 240 * 10);
  std::optional<RECT> caption = BoundsOf(image, titleBar, IsLight);
  ASSERT_TRUE(caption);
  EXPECT_LT(caption->left, 10) << "the caption starts at the left";

  // A bold label is wider than the same text plain, from the same left edge.
  std::optional<RECT> boldInk = BoundsOf(image, bold, IsInk);
  std::optional<RECT> plainInk = BoundsOf(image, plain, IsInk);
  ASSERT_TRUE(boldInk && plainInk);
  EXPECT_GT(boldInk->right - boldInk->left, plainInk->right - plainInk->left);
  EXPECT_NEAR(boldInk->left, plainInk->left, 1);

  // The picture is centred in its control, which the layout centred on the screen.
  std::optional<RECT> red = BoundsOf(image, RECT{0, 0, 240, 320}, IsRed);
  ASSERT_TRUE(red);
  EXPECT_EQ(red->right - red->left, 8);
  EXPECT_NEAR(red->left + red->right, picture.left + picture.right, 1);
  // Two halvings, each rounded toward zero, may each take half a pixel.
  EXPECT_NEAR(red->left + red->right, screen::kWidth, 2);
  EXPECT_NEAR(red->top + red->bottom, picture.top + picture.bottom, 1);

  // Both soft keys' labels, each in the middle of its half of the bar.
  const RECT& bar = screen::kSoftKeyBar;
  std::optional<RECT> left = BoundsOf(image, RECT{0, bar.top, 120, bar.bottom}, IsLight);
  std::optional<RECT> right = BoundsOf(image, RECT{121, bar.top, 240, bar.bottom}, IsLight);
  ASSERT_TRUE(left && right);
  EXPECT_NEAR(left->left + left->right, 120, 3);
  EXPECT_NEAR(right->left + right->right, 121 + 240, 3);
}

TEST_F(ScreenDrawingTest, MarksTheFocusGreysTheDisabledAndShowsControlStates) {
  device::ScreenImage opened;
  device::ScreenImage turned;
  RECT field;
  RECT unfocusedField;
  RECT greyed;
  RECT check;
  RECT spinner;
  auto dialog = MakeDialogWithMenu(kMenu, [&](TestDialog& drawn) {
    HWND window = drawn.Window();
    field = ScreenRect(Item(window, kField));
    greyed = ScreenRect(Item(window, kGreyed));
    check = ScreenRect(Item(window, kCheck));
    for (const char16_t* item : {u"Red", u"Green"}) {
      dialogs.SendDlgItemMessageW(window, kSpinner, LB_ADDSTRING, 0,
                                  reinterpret_cast<LPARAM>(item));
    }
    dialogs.SendDlgItemMessageW(window, kSpinner, LB_SETCURSEL, 0, 0);
    opened = Picture(window);
    // Down to the check box (the disabled field is passed by), checked; down to the
    // spinner; the right menu opened.
    for (const char* key : {"down", "action", "down", "soft2"}) Press(window, key);
    // The unfocused field went back a pixel to the left.
    unfocusedField = ScreenRect(Item(window, kField));
    spinner = ScreenRect(Item(window, kSpinner));
    turned = Picture(window);

    Press(window, "back");
  });
  dialog->DoModal(kDrawnDialog, nullptr);

  // The focused field wears the focus frame and its caret; the disabled one neither,
  // and its text is grey.
  EXPECT_EQ(opened.Colour(field.left, (field.top + field.bottom) / 2), look::kFocus);
  RECT inside{field.left + 3, field.top + 3, field.right - 3, field.bottom - 3};
  std::optional<RECT> caret = BoundsOf(opened, inside, IsInk);
  ASSERT_TRUE(caret) << "no caret";
  EXPECT_EQ(caret->right - caret->left, 1);
  EXPECT_GE(caret->bottom - caret->top, 12);
  EXPECT_EQ(opened.Colour(greyed.left, (greyed.top + greyed.bottom) / 2), look::kGreyedBorder);
  EXPECT_EQ(CountColour(opened, greyed, look::kFocus), 0);
  RECT greyedText{greyed.left + 3, greyed.top + 3, greyed.right - 3, greyed.bottom - 3};
  EXPECT_FALSE(BoundsOf(opened, greyedText, IsInk)) << "disabled text is grey, not black";
  EXPECT_TRUE(
      BoundsOf(opened, greyedText, [](std::uint32_t colour) { return colour != look::kWindow; }));

  // Unchecked, the box is empty; checked, it holds its tick. The focus moved on.
  RECT square{check.left + 4, (check.top + check.bottom) / 2 - 3, check.left + 11,
              (check.top + check.bottom) / 2 + 3};
  EXPECT_FALSE(BoundsOf(opened, square, IsInk));
  EXPECT_TRUE(BoundsOf(turned, square, IsInk));
  EXPECT_EQ(turned.Colour(unfocusedField.left, (field.top + field.bottom) / 2), look::kBorder);

  // The focused spinner shows its item between its two arrows.
  RECT leftEnd{spinner.left + 2, spinner.top + 3, spinner.left + 10, spinner.bottom - 3};
  RECT rightEnd{spinner.right - 10, spinner.top + 3, spinner.right - 2, spinner.bottom - 3};
  EXPECT_GT(CountColour(turned, leftEnd, look::kFocus), 5);
  EXPECT_GT(CountColour(turned, rightEnd, look::kFocus), 5);
  EXPECT_TRUE(BoundsOf(
      turned, RECT{spinner.left + 14, spinner.top + 3, spinner.right - 14, spinner.bottom - 3},
      IsInk))
      << "the item's text";

  // The right soft key's menu stands above the bar at the right, its first item
  // highlighted.
  const RECT& bar = screen::kSoftKeyBar;
  RECT menuArea{0, bar.top - 50, 240, bar.top};
  std::optional<RECT> highlight =
      BoundsOf(turned, menuArea, [](std::uint32_t colour) { return colour == look::kHighlight; });
  ASSERT_TRUE(highlight);
  EXPECT_EQ(highlight->right, screen::kWidth - 1);
  EXPECT_GT(highlight->left, 100);
  EXPECT_LT(highlight->bottom, bar.top - 10) << "the second item lies below the first";
  EXPECT_FALSE(BoundsOf(opened, menuArea, [](std::uint32_t colour) {
    return colour == look::kHighlight;
  })) << "no menu before the soft key";
}

TEST_F(ScreenDrawingTest, APickerHighlightsTheFieldBeingEdited) {
  auto isHighlight = [](std::uint32_t colour) { return colour == look::kHighlight; };
  std::optional<RECT> hour;
  std::optional<RECT> minute;
  std::optional<RECT> unfocused;
  RECT picker;
  RECT other;
  auto dialog = MakeDialogWithMenu(kMenu, [&](TestDialog& drawn) {
    HWND window = drawn.Window();
    SYSTEMTIME time{2026, 12, 2, 22, 22, 5, 0, 0};
    for (int id : {kPicker, kOtherPicker}) {
      dialogs.SendDlgItemMessageW(window, id, DTM_SETFORMATW, 0,
                                  reinterpret_cast<LPARAM>(u"'From: 'HH':'mm"));
      dialogs.SendDlgItemMessageW(window, id, DTM_SETSYSTEMTIME, GDT_VALID,
                                  reinterpret_cast<LPARAM>(&time));
    }
    // Inside the frames: the focus frame has the highlight's colour.
    picker = look::Inset(ScreenRect(Item(window, kPicker)), look::kFocusFrame + 1);
    other = look::Inset(ScreenRect(Item(window, kOtherPicker)), look::kFocusFrame + 1);
    hour = BoundsOf(Picture(window), picker, isHighlight);
    Press(window, "action");  // on to the minute
    device::ScreenImage image = Picture(window);
    minute = BoundsOf(image, picker, isHighlight);
    unfocused = BoundsOf(image, other, isHighlight);
    Press(window, "back");
  });
  dialog->DoModal(kPickerDialog, nullptr);
  // "From: 22:05": the hour stands highlighted after the words, the minute after the
  // hour; the picker without the focus highlights nothing.
  ASSERT_TRUE(hour) << "the hour is not highlighted";
  ASSERT_TRUE(minute) << "the minute is not highlighted";
  EXPECT_GT(hour->left, picker.left + 20);
  EXPECT_GE(minute->left, hour->right);
  EXPECT_NEAR(minute->right - minute->left, hour->right - hour->left, 3) << "two digits each";
  EXPECT_LT(minute->right, picker.left + (picker.right - picker.left) / 2);
  EXPECT_FALSE(unfocused);
}

TEST_F(ScreenDrawingTest, AMenusWidestItemIsDrawnWhole) {
  // "Ignore all" is drawn as wide where it is the widest item as where a longer one
  // makes the menu wider than it needs.
  std::optional<RECT> inks[2];
  const WORD menus[2] = {kIgnoreMenu, kLongerMenu};
  for (int at = 0; at < 2; ++at) {
    auto dialog = MakeDialogWithMenu(menus[at], [&](TestDialog& drawn) {
      Press(drawn.Window(), "soft2");
      device::ScreenImage image = Picture(drawn.Window());
      Press(drawn.Window(), "back");
      // The first item is highlighted; the second lies just below it. The menu stands
      // above the soft-key bar, below the dialog's controls.
      const RECT& bar = screen::kSoftKeyBar;
      std::optional<RECT> first =
          BoundsOf(image, RECT{0, bar.top - 80, screen::kWidth, bar.top},
                   [](std::uint32_t colour) { return colour == look::kHighlight; });
      ASSERT_TRUE(first) << "menu " << menus[at];
      LONG height = first->bottom - first->top;
      inks[at] = BoundsOf(
          image, RECT{first->left, first->bottom, first->right, first->bottom + height}, IsInk);
    });
    dialog->DoModal(kDrawnDialog, nullptr);
  }
  ASSERT_TRUE(inks[0] && inks[1]);
  EXPECT_EQ(inks[0]->right - inks[0]->left, inks[1]->right - inks[1]->left)
      << "the number and the label of the second item";
}

TEST_F(ScreenDrawingTest, ScrollBarOfATallDialogShowsWhereItStands) {
  device::ScreenImage top;
  device::ScreenImage scrolled;
  RECT client;
  auto dialog = MakeDialog([&](TestDialog& drawn) {
    HWND window = drawn.Window();
    ASSERT_NE(windows.GetWindowLongW(window, GWL_STYLE) & static_cast<LONG>(WS_VSCROLL), 0);
    windows.GetClientRect(window, &client);
    top = Picture(window);
    for (int at = 0; at < 11; ++at) Press(window, "down");
    scrolled = Picture(window);
  });
  dialog->DoModal(kTallDialog, nullptr);
  ASSERT_EQ(client.right, screen::kWidth - screen::kScrollBarWidth);
  RECT track{client.right, screen::kWorkArea.top, screen::kWidth, screen::kWorkArea.bottom};
  auto thumb = [](const device::ScreenImage& image, const RECT& area) {
    return BoundsOf(image, area, [](std::uint32_t colour) { return colour == look::kScrollThumb; });
  };
  std::optional<RECT> atTop = thumb(top, track);
  std::optional<RECT> atBottom = thumb(scrolled, track);
  ASSERT_TRUE(atTop && atBottom);
  EXPECT_GT(CountColour(top, track, look::kScrollTrack), 0);
  EXPECT_EQ(atTop->top, track.top);
  EXPECT_LT(atTop->bottom, track.bottom) << "the thumb is shorter than the track";
  EXPECT_GT(atBottom->top, atTop->top);
  EXPECT_EQ(atBottom->bottom, track.bottom) << "the last field in view: the thumb at the end";
}

struct IconCase {
  UINT type;
  std::uint32_t colour;
};

TEST_F(ScreenDrawingTest, MessageBoxShowsItsIconBesideItsTextAndOnlyItsSoftKeys) {
  const IconCase cases[] = {{MB_OK | MB_ICONINFORMATION, look::kInformation},
                            {MB_OK | MB_ICONEXCLAMATION, look::kWarning},
                            {MB_OK | MB_ICONHAND, look::kStop},
                            {MB_OK, 0}};
  for (const IconCase& each : cases) {
    device::ScreenImage image;
    {
      KeyDriver user(system, queues, [&](KeyDriver& keys) {
        if (!keys.WaitForWindow(u"Box")) return;
        std::optional<device::ScreenImage> drawn = system.Draw(keys.Foreground());
        if (drawn) image = *drawn;
        keys.Press("soft1");
      });
      shell.MessageBoxW(nullptr, u"Text", u"Box", each.type);
    }
    ASSERT_EQ(image.width, screen::kWidth) << "type " << each.type;
    RECT iconArea{4, 30, 22, 48};
    std::optional<RECT> text = BoundsOf(image, RECT{0, 30, 240, 60}, IsInk);
    ASSERT_TRUE(text);
    if (each.colour != 0) {
      EXPECT_GT(CountColour(image, iconArea, each.colour), 50) << "type " << each.type;
      std::optional<RECT> words = BoundsOf(image, RECT{26, 30, 240, 60}, IsInk);
      ASSERT_TRUE(words);
      EXPECT_GE(words->left, 26) << "the text stands right of the icon";
    } else {
      EXPECT_GE(text->left, 4);
      EXPECT_LT(text->left, 8) << "without an icon the text starts at the margin";
    }
    // "OK" on the left soft key, nothing on the right.
    const RECT& bar = screen::kSoftKeyBar;
    EXPECT_TRUE(BoundsOf(image, RECT{0, bar.top, 120, bar.bottom}, IsLight));
    EXPECT_FALSE(BoundsOf(image, RECT{122, bar.top, 240, bar.bottom}, IsLight));
  }
}

}  // namespace
}  // namespace corv::test
