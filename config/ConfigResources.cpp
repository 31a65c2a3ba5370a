/*
 * Holds the dialogs, menus, strings and picture as one table in code, which RunCorvane attaches to
 * the module before it opens a dialog. The dialog classes then load templates, menus and strings
 * from it by the numbers in the header, and handle the controls and commands by the same numbers.
 * Item order is part of the layout: a spinner with UDS_AUTOBUDDY takes the control before it as
 * its buddy, so each spinner must directly follow its list. Control numbers need to be unique only
 * within one dialog; 1002 and 1006 serve in both the main and the Options dialog.
 */
#include "config/ConfigResources.h"

#include <array>
#include <string_view>

#include "base/SystemNames.h"
#include "platform/WindowDialogs.h"
#include "platform/WindowManager.h"

namespace corv::config {
namespace {

// Every dialog of the program: a full-screen pop-up with the phone's caption.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | DS_SETFONT;
// The phone's spinner arrows: wrap, set buddy integer, align right, auto buddy,
// arrow keys, horizontal, expandable.
constexpr DWORD kSpinnerStyle = UDS_WRAP | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY |
                                UDS_ARROWKEYS | UDS_HORZ | UDS_EXPANDABLE;
// LBS_NOTIFY makes the list send LBN_SELCHANGE, on which the dialogs act when the spinner moves
// the selection. LBS_NOINTEGRALHEIGHT keeps the height the template gives; otherwise the list
// would shrink to a whole number of lines. It is unsorted because the position in the mode list is
// the AccountMode value.
constexpr DWORD kSpinnerList = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
// Sorting places an added string by its text, so a position must not be taken for the order of
// adding. Users of these lists keep what an item stands for in its item data: the entry index for
// accounts, the folder number for sounds.
constexpr DWORD kSortedSpinnerList = LBS_NOTIFY | LBS_SORT | LBS_NOINTEGRALHEIGHT;
// Without ES_AUTOHSCROLL a multi-line edit wraps its text at the right edge, so long text needs
// vertical scrolling only. Read-only text can still be scrolled and selected.
constexpr DWORD kLicenseStyle = ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;

// The status picture, drawn in the 16 colours of the platform's palette: a red disc
// with a white tick on white.
constexpr std::array<std::string_view, 8> kStatusPixels = {
    "..RRRR..",  //
    ".RRRRRR.",  //
    "RRRRRRWR",  //
    "RWRRRWRR",  //
    "RRWRWRRR",  //
    "RRRWRRRR",  //
    ".RRRRRR.",  //
    "..RRRR..",  //
};

// Turns the rows above into one run of pixels, top row first and left to right. The 8 rows of 8
// give 64 values, which must agree with the width and height given for kStatusBitmap in the table
// below.
std::vector<std::uint32_t> StatusPicture() {
  constexpr std::uint32_t kWhite = 0xFFFFFFFF;
  constexpr std::uint32_t kRed = 0xFFFF0000;
  std::vector<std::uint32_t> pixels;
  for (std::string_view row : kStatusPixels) {
    // Whatever is not R becomes white, so the dots of the background and the W of the tick give
    // the same colour; the two letters only keep the drawing readable. The first row gives two
    // white, four red and two white pixels.
    for (char pixel : row) pixels.push_back(pixel == 'R' ? kRed : kWhite);
  }
  return pixels;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the address handed to
// AttachModuleResources stays valid and later calls return the same object. The mode strings must
// keep their order, since their offset from kFirstModeString is the mode: 0 none, 1 receive, 2
// send, 3 both.
const ModuleResources& ConfigResources() {
  // clang-format off
  static const ModuleResources resources{
      .dialogs =
          {
              {
                  .id = kMainDialog,
                  .caption = names::kConfigurationCaption,
                  .style = kDialogStyle,
                  .cx = 114,
                  .cy = 116,
                  .fontFace = u"Segoe",
                  .pointSize = 9,
                  .items =
                      {
                          {kAccountLabel, u"static", u"%bE-mail account to monitor:", 2, 1, 110, 9, SS_LEFT},
                          {kAccountList, u"listbox", u"", 2, 10, 110, 10, kSortedSpinnerList},
                          {kAccountSpinner, UPDOWN_CLASSW, u"Account", 0, 0, 6, 6, kSpinnerStyle},
                          {kModeList, u"listbox", u"", 2, 21, 110, 10, kSpinnerList},
                          {kModeSpinner, UPDOWN_CLASSW, u"Auto send and receive", 6, 0, 6, 6, kSpinnerStyle},
                          {kSenderLabel, u"static", u"%bActivate when SMS sender area contains", 2, 32, 110, 9, SS_LEFT},
                          {kSenderField, u"edit", u"", 2, 41, 110, 11, ES_AUTOHSCROLL},
                          {kBodyLabel, u"static", u"%band SMS body area contains", 2, 52, 110, 9, SS_LEFT},
                          {kBodyField, u"edit", u"", 2, 61, 110, 11, ES_AUTOHSCROLL},
                          {kStatusPicture, u"static", u"", 2, 74, 15, 13, SS_BITMAP, 0, kStatusBitmap},
                      },
              },
              {
                  .id = kAboutDialog,
                  .caption = kAboutCaption,
                  .style = kDialogStyle,
                  .cx = 114,
                  .cy = 66,
                  .fontFace = u"Segoe",
                  .pointSize = 9,
                  .items =
                      {
                          {kProductText, u"static", u"%bCorvane\nVersion 1.0", 2, 2, 110, 25, SS_CENTER},
                          {kLicenseLabel, u"static", u"License agreement:", 2, 28, 110, 9, SS_LEFT},
                          {kLicenseField, u"edit", u"", 2, 37, 110, 27, kLicenseStyle},
                      },
              },
              {
                  .id = kOptionsDialog,
                  .caption = kOptionsCaption,
                  .style = kDialogStyle,
                  .cx = 114,
                  .cy = 117,
                  .fontFace = u"Segoe",
                  .pointSize = 9,
                  .items =
                      {
                          {kSleepCheck, u"button", u"%bAuto Receive Sleep period", 2, 1, 110, 10, BS_AUTOCHECKBOX},
                          {kSleepFromPicker, DATETIMEPICK_CLASSW, u"", 2, 12, 110, 11, DTS_APPCANPARSE},
                          {kSleepUntilPicker, DATETIMEPICK_CLASSW, u"", 2, 24, 110, 11, DTS_APPCANPARSE},
                          {kAutoDownloadCheck, u"button", u"%bAuto download attachments/messages", 2, 37, 110, 10, BS_AUTOCHECKBOX},
                          {kNewMailLabel, u"static", u"%bWhen new mail arrives:", 2, 49, 110, 9, SS_LEFT},
                          {kPlaySoundCheck, u"button", u"Play sound", 2, 58, 110, 10, BS_AUTOCHECKBOX},
                          {kSoundLabel, u"static", u"Sound file: ", 2, 69, 110, 9, SS_LEFT},
                          {kSoundList, u"listbox", u"", 2, 78, 110, 10, kSortedSpinnerList},
                          {kSoundSpinner, UPDOWN_CLASSW, u"", 0, 0, 6, 6, kSpinnerStyle},
                          {kNotificationCheck, u"button", u"Display notification window", 2, 90, 110, 10, BS_AUTOCHECKBOX},
                          {kVibrateCheck, u"button", u"Vibrate", 2, 101, 110, 10, BS_AUTOCHECKBOX},
                      },
              },
          },
      .menus =
          {
              {kMainMenu,
               {{u"Start", kStartCommand, {}},
                {u"Menu",
                 0,
                 {{u"About", kAboutCommand, {}},
                  {u"Options", kOptionsCommand, {}},
                  {u"User guide", kUserGuideCommand, {}},
                  {u"Stop && Exit", kStopAndExitCommand, {}}}}}},
              {kAboutMenu, {{u"OK", kOkCommand, {}}}},
              {kOptionsMenu, {{u"OK", kOkCommand, {}}, {u"Cancel", kCancelCommand, {}}}},
          },
      .strings =
          {
              {kNoAccountString, u"(No e-mail account defined)"},
              {kFirstModeString + 0, u"Do not monitor this account"},
              {kFirstModeString + 1, u"Auto Receive"},
              {kFirstModeString + 2, u"Auto Send"},
              {kFirstModeString + 3, u"Auto Send and Auto Receive"},
              {kFromString, u"'From: '"},
              {kUntilString, u"'Until: '"},
              {kStopQuestionString, u"Do you really want to stop all Corvane activities?"},
          },
      .bitmaps = {{kStatusBitmap, 8, 8, StatusPicture()}},
  };
  // clang-format on
  return resources;
}

}  // namespace corv::config
