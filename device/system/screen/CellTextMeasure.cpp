/*
 * Measures text by arithmetic on the font's pixel height and weight, one cell for each UTF-16 code
 * unit.
 */
#include "device/system/screen/CellTextMeasure.h"

#include <algorithm>

namespace corv::device {
namespace {

int CellWidth(const LOGFONTW& font) {
  return FontPixelHeight(font) / 2 + (font.lfWeight >= FW_BOLD ? 1 : 0);
}

}  // namespace

BaseUnits CellTextMeasure::FontBaseUnits(const LOGFONTW& font) {
  return BaseUnits{FontPixelHeight(font) / 2, FontPixelHeight(font)};
}

int CellTextMeasure::WrappedLines(const LOGFONTW& font, std::u16string_view text, int width) {
  // At least one cell a line, so that a width below one cell does not divide by zero.
  std::size_t perLine = static_cast<std::size_t>(std::max(1, width / CellWidth(font)));
  int lines = 0;
  for (std::size_t start = 0;;) {
    std::size_t end = std::min(text.find(u'\n', start), text.size());
    std::size_t length = end - start;
    if (length > 0 && text[end - 1] == u'\r') --length;
    // Rounds up: at 10 cells a line, 25 units take 3 lines, and an empty paragraph still takes 1.
    lines += static_cast<int>(std::max<std::size_t>(1, (length + perLine - 1) / perLine));
    if (end == text.size()) return lines;
    start = end + 1;
  }
}

int CellTextMeasure::TextWidth(const LOGFONTW& font, std::u16string_view text) {
  return CellWidth(font) * static_cast<int>(text.size());
}

}  // namespace corv::device
