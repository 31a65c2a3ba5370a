// CellTextMeasure: text measured as a row of equal cells, each half as wide as the
// font is high, one pixel wider in bold. It stands in for a text engine: the
// template font "Segoe" 9 pt (16 pixels at the phone's 131 dpi) then has base units
// 8 x 16, so a template's 114 x 116 dialog units are 228 x 232 pixels.
#pragma once

#include "device/system/Export.h"
#include "device/system/screen/TextMeasure.h"

namespace corv::device {

class CORV_SYSTEM_API CellTextMeasure final : public TextMeasure {
 public:
  BaseUnits FontBaseUnits(const LOGFONTW& font) override;
  int TextWidth(const LOGFONTW& font, std::u16string_view text) override;
  // Lines of equal cells, each paragraph broken where its cells fill the width.
  int WrappedLines(const LOGFONTW& font, std::u16string_view text, int width) override;
};

}  // namespace corv::device
