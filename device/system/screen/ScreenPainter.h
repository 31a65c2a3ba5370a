// ScreenPainter: draws a ScreenScene as the phone shows it: the title bar with the
// topmost window's caption, each window's work area with its controls and scroll
// bar, a message box's icon, the soft-key bar with its two labels and the open
// pop-up menus above it. It draws into any cairo context; the screen's image is
// made by ScreenImage. The scene is plain data, so the painter may run on any
// thread; text goes through the TextEngine, which serialises its own use.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>
#include <vector>

#include "device/system/screen/TextEngine.h"
#include "device/system/screen/WindowScene.h"

namespace corv::device {

class ScreenPainter {
 public:
  explicit ScreenPainter(TextEngine& text) : text(text) {}

  // Paints the whole screen, 240 x 320 pixels from the context's origin.
  void Paint(cairo_t* cairo, const ScreenScene& scene);
  // The texts painted so far that did not stand whole in their boxes: a label whose
  // lines run past its bottom, a caption wider than its bar. A field's own text
  // scrolls within it and is not counted.
  const std::vector<std::u16string>& CutTexts() const { return cutTexts; }

 private:
  void PaintTitleBar(cairo_t* cairo, const std::u16string& title);
  void PaintWindow(cairo_t* cairo, const WindowScene& window);
  void PaintScrollBar(cairo_t* cairo, const WindowScene& window);
  void PaintMessageBoxIcon(cairo_t* cairo, const WindowScene& window);
  void PaintSoftKeyBar(cairo_t* cairo, const WindowScene* window);
  void PaintMenu(cairo_t* cairo, const MenuScene& menu, int depth);

  // The controls, in ControlPainter.cpp.
  void PaintControl(cairo_t* cairo, const ControlScene& control);
  void PaintLabel(cairo_t* cairo, const ControlScene& control);
  void PaintPicture(cairo_t* cairo, const ControlScene& control);
  void PaintField(cairo_t* cairo, const ControlScene& control);
  void PaintSpinner(cairo_t* cairo, const ControlScene& control);
  void PaintList(cairo_t* cairo, const ControlScene& control);
  void PaintCheckBox(cairo_t* cairo, const ControlScene& control);
  void PaintPushButton(cairo_t* cairo, const ControlScene& control);
  void PaintDateTime(cairo_t* cairo, const ControlScene& control);
  // A multi-line field's scroll bar, at its right inside its frame.
  void PaintFieldScrollBar(cairo_t* cairo, const ControlScene& control);
  // The frame of a field-like control: plain, greyed, or the focus frame.
  void PaintFieldFrame(cairo_t* cairo, const ControlScene& control);

  // Draws text into the box, and keeps it among the cut texts when it did not fit.
  void DrawText(cairo_t* cairo, const LOGFONTW& font, std::u16string_view shown,
                const TextBox& box);

  TextEngine& text;
  std::vector<std::u16string> cutTexts;
};

}  // namespace corv::device
