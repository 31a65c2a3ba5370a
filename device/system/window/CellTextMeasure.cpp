/*
 * Measures text as if each UTF-16 unit filled a cell half as wide as the font's pixel height, one
 * pixel wider when bold. A 12-pixel font gives 6 pixels per unit, or 7 in bold. A height of zero
 * stands for the system font's.
 */
#include "device/system/window/CellTextMeasure.h"

#include <cstdlib>

#include "device/system/window/Screen.h"

namespace corv::device {
namespace {

int CellWidth(const LOGFONTW& font) {
  return FontPixelHeight(font) / 2 + (font.lfWeight >= FW_BOLD ? 1 : 0);
}

}  // namespace

int FontPixelHeight(const LOGFONTW& font) {
  if (font.lfHeight == 0) return std::abs(HeightOfPoints(screen::kSystemFontPoints));
  return std::abs(font.lfHeight);
}

// Negative, which in a LOGFONT means character height, not cell height.
LONG HeightOfPoints(int points) {
  // Rounded to the nearest pixel, as the platform's MulDiv rounds.
  return -static_cast<LONG>((points * screen::kDotsPerInch + 36) / 72);
}

BaseUnits CellTextMeasure::FontBaseUnits(const LOGFONTW& font) {
  return BaseUnits{FontPixelHeight(font) / 2, FontPixelHeight(font)};
}

int CellTextMeasure::TextWidth(const LOGFONTW& font, std::u16string_view text) {
  return CellWidth(font) * static_cast<int>(text.size());
}

}  // namespace corv::device
