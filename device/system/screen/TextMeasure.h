// TextMeasure: how wide and high text is in a font, which the window system needs for
// a font's dialog base units (the average character width and the character height
// by which dialog units become pixels) and for fitting text into controls. The
// device's drawing may put a real text engine behind it; the window tree and the
// layout never measure text any other way.
#pragma once

#include <string_view>

#include "device/system/Export.h"
#include "platform/WindowGdi.h"

namespace corv::device {

// A font's dialog base units: a dialog's x units are a quarter of averageWidth, its
// y units an eighth of height.
struct BaseUnits {
  int averageWidth = 0;
  int height = 0;
  friend bool operator==(const BaseUnits&, const BaseUnits&) = default;
};

class TextMeasure {
 public:
  virtual ~TextMeasure() = default;

  virtual BaseUnits FontBaseUnits(const LOGFONTW& font) = 0;
  // The width in pixels of one line of text.
  virtual int TextWidth(const LOGFONTW& font, std::u16string_view text) = 0;
  // How many lines the text takes when wrapped at word boundaries to the width.
  virtual int WrappedLines(const LOGFONTW& font, std::u16string_view text, int width) = 0;
};

// The character height of a font in pixels: lfHeight is a cell height when positive
// and a character height when negative; 0 means the system font's.
CORV_SYSTEM_API int FontPixelHeight(const LOGFONTW& font);
// The lfHeight of a font of that many points on the phone's screen.
CORV_SYSTEM_API LONG HeightOfPoints(int points);
// The phone's system font, "Segoe" 9 pt: the title bar's, the soft keys' and the
// menus' font, and a control's when it was given none.
CORV_SYSTEM_API LOGFONTW SystemFont();

}  // namespace corv::device
