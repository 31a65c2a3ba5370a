// Text measured by pango in the screen's fonts: the template font "Segoe" falls back
// to a smaller Liberation Sans Narrow, a fixed-pitch font is DejaVu Sans Mono, Chinese,
// Japanese and Korean are set in Droid Sans Fallback, and a dialog's units follow the
// base units of its real font.
#include "device/system/screen/TextEngine.h"

#include <gtest/gtest.h>

#include "device/system/screen/TextMeasure.h"
#include "device/system/window/DeviceGdi.h"
#include "support/DialogFixture.h"
#include "text/Utf.h"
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

TEST(TextEngineTest, FacesTheDeviceLacksFallBackToANarrowFace) {
  device::TextEngine text;
  std::u16string_view sample = u"Corvane Account Setup";
  int segoe = text.TextWidth(Font(u"Segoe"), sample);
  EXPECT_EQ(segoe, text.TextWidth(Font(u"No, such; face"), sample));
  // The fallback is set smaller than the narrow face named by itself, so that a
  // template keeps the phone's proportions on its screen; both are narrower than
  // DejaVu Sans.
  int narrow = text.TextWidth(Font(u"Liberation Sans Narrow"), sample);
  EXPECT_LT(segoe, narrow);
  EXPECT_GT(segoe, narrow * 8 / 10);
  EXPECT_LT(narrow, text.TextWidth(Font(u"DejaVu Sans"), sample) * 9 / 10);
  EXPECT_NE(segoe, text.TextWidth(Font(u"DejaVu Serif"), sample)) << "a face it has is used";
  // Fixed pitch: every character as wide as every other.
  LOGFONTW fixed = Font(u"Segoe", FW_NORMAL, FIXED_PITCH);
  EXPECT_EQ(text.TextWidth(fixed, u"iiii"), text.TextWidth(fixed, u"MMMM"));
  EXPECT_LT(text.TextWidth(Font(u"Segoe"), u"iiii"), text.TextWidth(Font(u"Segoe"), u"MMMM"));
}

// An account's name or a mail's subject in another script is set in glyphs, never
// in empty boxes: in the template's face, bold, and fixed-pitch alike.
TEST(TextEngineTest, ChineseJapaneseAndKoreanTextIsSetInGlyphs) {
  device::TextEngine text;
  const char16_t* samples[] = {
      u"\u5DE5\u4F5C\u90AE\u4EF6",                            // Chinese: "work mail"
      u"\u4F1A\u8B70\u306E\u304A\u77E5\u3089\u305B",          // Japanese, kanji and kana
      u"\u30E1\u30FC\u30EB",                                  // Japanese katakana
      u"\uD68C\uC758 \uC548\uB0B4",                           // Korean hangul
      u"Re: \u4F1A\u8B70 \uD68C\uC758 \u2014 \u00E9t\u00E9",  // mixed with Latin
  };
  for (const LOGFONTW& font :
       {Font(u"Segoe"), Font(u"Segoe", FW_BOLD), Font(u"Segoe", FW_NORMAL, FIXED_PITCH)}) {
    for (const char16_t* sample : samples) {
      EXPECT_TRUE(text.SetsEveryCharacter(font, sample))
          << ToUtf8(sample) << " in weight " << font.lfWeight << ", pitch "
          << int(font.lfPitchAndFamily);
    }
  }
  // The check itself tells a character no font has.
  EXPECT_FALSE(text.SetsEveryCharacter(Font(u"Segoe"), u"\U000F0000"));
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
  EXPECT_GE(bold.averageWidth, normal.averageWidth);
  std::u16string_view letters52 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  EXPECT_GT(text.TextWidth(Font(u"Segoe", FW_BOLD), letters52),
            text.TextWidth(Font(u"Segoe"), letters52));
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
