/*
 * Describes the sample program's dialog, menu, string and bitmap as in-memory data, with the
 * picture's pixels computed instead of loaded. The pieces refer to each other by id: the image
 * control names the bitmap, and the dialog code loads the menu by its own id.
 */
#include "support/SampleResources.h"

#include "platform/WindowDialogs.h"
#include "platform/WindowManager.h"

namespace corv::test::sample {
namespace {

// An 8 x 8 red disc with a white centre.
std::vector<std::uint32_t> Disc() {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Doubling the coordinates keeps the centre, which lies between pixels at 3.5, in whole
      // numbers: the offsets run over the odd values from -7 to 7.
      int dx = 2 * x - 7;
      int dy = 2 * y - 7;
      int distance = dx * dx + dy * dy;
      // Pixel (0,0) gives 98 and is transparent, (2,0) gives 58 and is red, (3,3) gives 2 and is
      // white. The white centre is thus two by two pixels, and each corner loses three.
      pixels.push_back(distance > 64 ? 0x00000000 : distance < 9 ? 0xFFFFFFFF : 0xFFD02020);
    }
  }
  return pixels;
}

}  // namespace

// Built on the first call and shared by reference from then on. The order of the items matters:
// UDS_AUTOBUDDY pairs the spinner with the control just before it, so it must directly follow the
// colour list. In the menu texts a single ampersand marks the access key and a doubled one shows
// as one.
const ModuleResources& Resources() {
  static const ModuleResources resources{
      .dialogs = {{
          .id = kDialog,
          .caption = u"Sample",
          .style = WS_POPUP | WS_CAPTION | DS_SETFONT,
          .cx = 114,
          .cy = 116,
          .fontFace = u"Segoe",
          .pointSize = 9,
          .items =
              {
                  {kNameLabel, u"static", u"%bName:", 2, 1, 110, 9, SS_LEFT},
                  {kName, u"edit", u"", 2, 10, 110, 11, ES_AUTOHSCROLL},
                  {kColourLabel, u"static", u"%bColour \"A\\B\"", 2, 22, 110, 9, SS_LEFT},
                  {kColour, u"listbox", u"", 2, 31, 110, 10, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT},
                  {kColourSpinner, UPDOWN_CLASSW, u"Colour", 0, 0, 6, 6,
                   UDS_WRAP | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS |
                       UDS_HORZ | UDS_EXPANDABLE},
                  {kRemind, u"button", u"%bRemind me", 2, 43, 110, 10, BS_AUTOCHECKBOX},
                  {kTime, DATETIMEPICK_CLASSW, u"", 2, 54, 110, 11, DTS_APPCANPARSE},
                  {kCentred, u"static", u"Centred", 2, 67, 50, 9, SS_CENTER},
                  {kImage, u"static", u"", 2, 78, 15, 13, SS_BITMAP, 0, kPicture},
                  {kNotes, u"edit", u"First line\r\nSecond line", 2, 92, 110, 20,
                   ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY},
              },
      }},
      .menus = {{kMenu,
                 {{u"&Done", kDone, {}},
                  {u"Menu", 0, {{u"Reset", kReset, {}}, {u"Cancel && close", kCancel, {}}}}}}},
      .strings = {{kTitleString, u"Sample"}},
      .bitmaps = {{kPicture, 8, 8, Disc()}},
  };
  return resources;
}

}  // namespace corv::test::sample
