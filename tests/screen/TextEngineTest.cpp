// Text measured by pango in the screen's fonts: the template font "Segoe" falls back
// to a smaller DejaVu Sans, a fixed-pitch font is DejaVu Sans Mono, and a dialog's units follow
// the base units of its real font.
#include <gtest/gtest.h>

#include "device/system/screen/TextEngine.h"
#include "device/system/window/DeviceGdi.h"
#include "device/system/window/TextMeasure.h"
#include "support/DialogFixture.h"
#include "text/WideText.h"

namespace corv::test {
namespace {

LOGFONTW Font(const char16_t* face, LONG weight = FW_NORMAL, BYTE pitch = VARIABLE_PITCH) {
  LOGFONTW font;
  font.lfHeight = device::HeightOfPoints(9);
  font.lfWeight = weight;
  font.lfPitchAndFamily = pitch;
  CopyTruncated(face, font.lfFaceName, LF_FACESIZE);
  return font;
}

TEST(TextEngineTest, FacesTheDeviceLacksFallBackToDejaVuSans) {
  device::TextEngine text;
  std::u16string_view sample = u"Corvane Account Setup";
  int segoe = text.TextWidth(Font(u"Segoe"), sample);
  EXPECT_EQ(segoe, text.TextWidth(Font(u"No, such; face"), sample));
  // The fallback is set smaller than DejaVu Sans named by itself, so that a template
  // keeps the phone's proportions on its screen.
  int dejaVu = text.TextWidth(Font(u"DejaVu Sans"), sample);
  EXPECT_LT(segoe, dejaVu);
  EXPECT_GT(segoe, dejaVu * 7 / 10);
  EXPECT_NE(segoe, text.TextWidth(Font(u"DejaVu Serif"), sample)) << "a face it has is used";
  // Fixed pitch: every character as wide as every other.
  LOGFONTW fixed = Font(u"Segoe", FW_NORMAL, FIXED_PITCH);
  EXPECT_EQ(text.TextWidth(fixed, u"iiii"), text.TextWidth(fixed, u"MMMM"));
  EXPECT_LT(text.TextWidth(Font(u"Segoe"), u"iiii"), text.TextWidth(Font(u"Segoe"), u"MMMM"));
}

TEST(TextEngineTest, BaseUnitsFollowTheFont) {
  device::TextEngine text;
  device::BaseUnits normal = text.FontBaseUnits(Font(u"Segoe"));
  device::BaseUnits bold = text.FontBaseUnits(Font(u"Segoe", FW_BOLD));
  LOGFONTW large = Font(u"Segoe");
  large.lfHeight = device::HeightOfPoints(18);
  device::BaseUnits twice = text.FontBaseUnits(large);
  EXPECT_GT(normal.averageWidth, 0);
  EXPECT_EQ(normal.height, text.LineHeight(Font(u"Segoe")));
  EXPECT_GT(bold.averageWidth, normal.averageWidth);
  EXPECT_EQ(bold.height, normal.height);
  EXPECT_NEAR(twice.averageWidth, 2 * normal.averageWidth, 1);
  EXPECT_NEAR(twice.height, 2 * normal.height, 2);
  // The average is taken over the 52 letters, rounded as the platform rounds it.
  int letters =
      text.TextWidth(Font(u"Segoe"), u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(normal.averageWidth, (letters / 26 + 1) / 2);
}

class PangoDialogUnitsTest : public DialogFixture {
 protected:
  PangoDialogUnitsTest() : DialogFixture(nullptr) {}
};

TEST_F(PangoDialogUnitsTest, DialogUnitsArePixelsOfTheTemplatesFont) {
  static const ModuleResources resources{.dialogs = {{.id = 700,
                                                      .caption = u"Units",
                                                      .style = WS_POPUP | WS_CAPTION | DS_SETFONT,
                                                      .cx = 114,
                                                      .cy = 116,
                                                      .fontFace = u"Segoe",
                                                      .pointSize = 9,
                                                      .items = {}}}};
  Attach(resources);
  device::BaseUnits units = system.Text().FontBaseUnits(Font(u"Segoe"));
  RECT mapped;
  auto dialog = MakeDialog([&](TestDialog& shown) {
    mapped = RECT{0, 0, 400, 800};
    EXPECT_TRUE(dialogs.MapDialogRect(shown.Window(), &mapped));
  });
  dialog->DoModal(700, nullptr);
  EXPECT_EQ(mapped, (RECT{0, 0, 100 * units.averageWidth, 100 * units.height}));
}

}  // namespace
}  // namespace corv::test
