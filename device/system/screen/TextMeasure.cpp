/*
 * Converts font sizes to pixel heights and describes the system font, whose size also serves any
 * font without a height.
 */
#include "device/system/screen/TextMeasure.h"

#include <cstdlib>

#include "device/system/screen/Screen.h"
#include "text/WideText.h"

namespace corv::device {

int FontPixelHeight(const LOGFONTW& font) {
  // HeightOfPoints gives a negative height for a positive size, so its sign has to be dropped here
  // too.
  if (font.lfHeight == 0) return std::abs(HeightOfPoints(screen::kSystemFontPoints));
  return std::abs(font.lfHeight);
}

LONG HeightOfPoints(int points) {
  // Rounded to the nearest pixel, as the platform's MulDiv rounds.
  return -static_cast<LONG>((points * screen::kDotsPerInch + 36) / 72);
}

LOGFONTW SystemFont() {
  LOGFONTW font;
  font.lfHeight = HeightOfPoints(screen::kSystemFontPoints);
  font.lfWeight = FW_NORMAL;
  font.lfPitchAndFamily = VARIABLE_PITCH;
  CopyTruncated(u"Segoe", font.lfFaceName, LF_FACESIZE);
  return font;
}

}  // namespace corv::device
