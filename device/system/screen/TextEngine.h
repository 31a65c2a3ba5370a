// TextEngine: text set in the device's fonts by pango, for measuring (the window
// system's TextMeasure) and for drawing (the screen). A LOGFONT becomes a pango font
// description: its face first and Liberation Sans Narrow after it, so that "Segoe",
// which the device does not have, falls back to that narrow face; a fixed-pitch font
// is DejaVu Sans Mono; DejaVu Sans, Droid Sans Fallback and WenQuanYi Micro Hei
// (Chinese, Japanese, Korean) come last for what those faces lack. The engine has its own font map
// and context with fixed font options, so that text measures the same on every thread and in every
// surface; one lock guards every use of them. They are made on first use, so that a process that
// never sets text never loads the fonts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "device/system/Export.h"
#include "device/system/screen/TextMeasure.h"

typedef struct _cairo cairo_t;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace corv::device {

// How a block of text is set into a box.
struct TextBox {
  RECT rect;
  enum class Align { Left, Centre, Right } align = Align::Left;
  // Wraps at word boundaries to the box's width; otherwise one line per paragraph.
  bool wrap = false;
  // Centres the lines vertically in the box; otherwise they start at its top.
  bool middle = false;
  // The text's colour, 0xRRGGBB.
  std::uint32_t colour = 0x000000;
  // How far the text is moved left within the box (a field scrolled to its caret),
  // and how far up (a text scrolled down by lines).
  int shift = 0;
  int rise = 0;
};

class CORV_SYSTEM_API TextEngine {
 public:
  TextEngine();
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // The font's dialog base units, as the platform takes them: the average width of
  // the 52 letters, rounded as the platform rounds it, and the height of a line.
  BaseUnits FontBaseUnits(const LOGFONTW& font);
  // The width in pixels of one line of text.
  int TextWidth(const LOGFONTW& font, std::u16string_view text);
  // The height in pixels of one line.
  int LineHeight(const LOGFONTW& font);
  // How many lines the text takes wrapped to the width, as Draw wraps it.
  int WrappedLines(const LOGFONTW& font, std::u16string_view text, int width);
  // Where the caret stands before the character at position (a UTF-16 index),
  // relative to the text's top left; a wrap width above 0 wraps the text as Draw does.
  RECT CaretRect(const LOGFONTW& font, std::u16string_view text, std::size_t position,
                 int wrapWidth = 0);

  // Whether the device's fonts have a glyph for every character of the text, so that
  // none is drawn as an empty box.
  bool SetsEveryCharacter(const LOGFONTW& font, std::u16string_view text);

  // Draws the text into the box, clipped to it; gives whether it stood in the box
  // whole (an empty text always does).
  bool Draw(cairo_t* cairo, const LOGFONTW& font, std::u16string_view text, const TextBox& box);

 private:
  // Gives up a reference to one of pango's objects.
  struct ObjectDeleter {
    void operator()(void* object) const;
  };
  using Layout = std::unique_ptr<PangoLayout, ObjectDeleter>;
  // A layout of the text in the font; called with the lock held.
  Layout MakeLayout(const LOGFONTW& font, std::u16string_view text);
  // The context, made now if it was not; called with the lock held.
  PangoContext* Context();

  std::mutex mutex;
  // The context goes before the font map it was made from.
  std::unique_ptr<PangoFontMap, ObjectDeleter> fontMap;
  std::unique_ptr<PangoContext, ObjectDeleter> context;
  // Base units by face, height, weight, italic and pitch.
  std::map<std::tuple<std::u16string, LONG, LONG, bool, BYTE>, BaseUnits> baseUnits;
};

}  // namespace corv::device
