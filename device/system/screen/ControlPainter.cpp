// The screen painter's controls: labels, pictures, fields, spinners, lists, check
// boxes, buttons and date-time pickers, each in its rectangle.
#include <algorithm>

#include "device/system/screen/ScreenLook.h"
#include "device/system/screen/ScreenPainter.h"
#include "platform/WindowDialogs.h"

namespace corv::device {
namespace {

std::uint32_t TextColour(const ControlScene& control) {
  return control.disabled ? look::kGreyedText : look::kText;
}

// A triangle pointing left or right, its tip at x, centred on y.
void Arrow(cairo_t* cairo, double x, double y, bool pointsRight, std::uint32_t colour) {
  look::SetColour(cairo, colour);
  // The base lies behind the tip, so a caller places an arrow by the edge it points at.
  double base = pointsRight ? x - look::kArrowWidth : x + look::kArrowWidth;
  cairo_move_to(cairo, x, y);
  cairo_line_to(cairo, base, y - look::kArrowHeight / 2.0);
  cairo_line_to(cairo, base, y + look::kArrowHeight / 2.0);
  cairo_close_path(cairo);
  cairo_fill(cairo);
}

// The pixels of a bitmap as a cairo surface of its own (premultiplied, as cairo
// keeps them).
look::Surface BitmapSurface(const BitmapResource& bitmap) {
  look::Surface owned(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height));
  cairo_surface_t* surface = owned.get();
  // Cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards;
  // without them it may work from stale contents.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  // The stride is in bytes and can exceed four times the width, so each row's address is taken
  // from it.
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < bitmap.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < bitmap.width; ++x) {
      std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.width) +
                       static_cast<std::size_t>(x);
      // A pixel array shorter than width times height leaves the missing pixels transparent.
      std::uint32_t pixel = at < bitmap.pixels.size() ? bitmap.pixels[at] : 0;
      std::uint32_t alpha = pixel >> 24;
      // The pixel 80FF0000 has alpha 128, so its red becomes 255 * 128 / 255 = 128 and the stored
      // pixel is 80800000.
      auto premultiply = [alpha](std::uint32_t channel) { return channel * alpha / 255; };
      row[x] = (alpha << 24) | (premultiply((pixel >> 16) & 0xFF) << 16) |
               (premultiply((pixel >> 8) & 0xFF) << 8) | premultiply(pixel & 0xFF);
    }
  }
  cairo_surface_mark_dirty(surface);
  return owned;
}

}  // namespace

// Draws one control by its kind; Blank leaves its rectangle untouched.
void ScreenPainter::PaintControl(cairo_t* cairo, const ControlScene& control) {
  switch (control.kind) {
    case ControlKind::Label:
      return PaintLabel(cairo, control);
    case ControlKind::Picture:
      return PaintPicture(cairo, control);
    case ControlKind::Field:
      return PaintField(cairo, control);
    case ControlKind::Spinner:
      return PaintSpinner(cairo, control);
    case ControlKind::List:
      return PaintList(cairo, control);
    case ControlKind::CheckBox:
      return PaintCheckBox(cairo, control);
    case ControlKind::PushButton:
      return PaintPushButton(cairo, control);
    case ControlKind::DateTime:
      return PaintDateTime(cairo, control);
    case ControlKind::Blank:
      return;
  }
}

void ScreenPainter::PaintLabel(cairo_t* cairo, const ControlScene& control) {
  TextBox box{control.rect};
  // The type is a number held in the style's low bits, not a set of flags, so it is masked out and
  // compared whole. Types other than centre and right are drawn from the left.
  DWORD type = control.style & SS_TYPEMASK;
  box.align = type == SS_CENTER  ? TextBox::Align::Centre
              : type == SS_RIGHT ? TextBox::Align::Right
                                 : TextBox::Align::Left;
  box.wrap = true;
  box.colour = TextColour(control);
  DrawText(cairo, control.font, control.text, box);
}

void ScreenPainter::PaintPicture(cairo_t* cairo, const ControlScene& control) {
  if (!control.bitmap || control.bitmap->width <= 0 || control.bitmap->height <= 0) return;
  const BitmapResource& bitmap = *control.bitmap;
  double x = control.rect.left;
  double y = control.rect.top;
  if ((control.style & SS_CENTERIMAGE) != 0) {
    // In a rectangle 100 wide, a bitmap 60 wide starts 20 in. One 140 wide starts at -20 and loses
    // the same amount on both sides to the clip below.
    x += (control.rect.right - control.rect.left - bitmap.width) / 2;
    y += (control.rect.bottom - control.rect.top - bitmap.height) / 2;
  }
  look::Surface surface = BitmapSurface(bitmap);
  // The save and restore keep the clip from reaching whatever is drawn next.
  cairo_save(cairo);
  cairo_rectangle(cairo, control.rect.left, control.rect.top,
                  control.rect.right - control.rect.left, control.rect.bottom - control.rect.top);
  cairo_clip(cairo);
  cairo_set_source_surface(cairo, surface.get(), x, y);
  cairo_paint(cairo);
  cairo_restore(cairo);
}

void ScreenPainter::PaintFieldFrame(cairo_t* cairo, const ControlScene& control) {
  // Focus is tested first, so a control that is both focused and disabled gets the focus frame.
  if (control.focused) {
    look::Frame(cairo, control.rect, look::kFocus, look::kFocusFrame);
  } else {
    look::Frame(cairo, control.rect, control.disabled ? look::kGreyedBorder : look::kBorder);
  }
}

// Draws back to front: background and frame, selection, text, caret, then the scroll bar. The
// selection's fill has to come before the text, or it would cover the letters.
void ScreenPainter::PaintField(cairo_t* cairo, const ControlScene& control) {
  look::Fill(cairo, control.rect, look::kWindow);
  PaintFieldFrame(cairo, control);
  RECT inner = look::Inset(control.rect, look::kPadding);
  bool multiLine = control.lines.has_value();
  bool editable = (control.style & ES_READONLY) == 0;
  int lineHeight = text.LineHeight(control.font);
  // The scene has already laid out a multi-line field, so its text area replaces the padded
  // rectangle.
  if (multiLine) inner = control.lines->area;
  int wrapWidth = multiLine ? static_cast<int>(inner.right - inner.left) : 0;
  TextBox box{inner};
  box.wrap = multiLine;
  box.middle = !multiLine;
  box.colour = TextColour(control);
  // A multi-line text scrolled down stands that many lines higher.
  if (multiLine) box.rise = control.lines->first * lineHeight;
  // A single line stands in the middle of the field; a multi-line text from its top.
  LONG top =
      multiLine ? inner.top - box.rise : inner.top + (inner.bottom - inner.top - lineHeight) / 2;
  // The caret's place is relative to the start of the text, before any scrolling. It is measured
  // at the same width the text is wrapped to, so that it falls on the right line. The caret stands
  // at the selection's end.
  RECT caret = text.CaretRect(control.font, control.text, control.selectionEnd, wrapWidth);
  if (!multiLine) {
    // A field that scrolls sideways keeps its caret in view.
    box.shift = std::max<int>(0, static_cast<int>(caret.left - (inner.right - inner.left - 1)));
  }
  if (control.focused && control.selectionStart != control.selectionEnd && !multiLine) {
    RECT start = text.CaretRect(control.font, control.text, control.selectionStart);
    RECT selected{inner.left + start.left - box.shift, top, inner.left + caret.left - box.shift,
                  top + lineHeight};
    // With a shifted text the selection can begin or end outside the field, so it is cut to the
    // text area, and nothing is filled if no part is left.
    selected.left = std::max(selected.left, inner.left);
    selected.right = std::min(selected.right, inner.right);
    if (selected.right > selected.left) look::Fill(cairo, selected, look::kSelectionFill);
  }
  // A field's text scrolls within it: what it cuts off is meant to be.
  text.Draw(cairo, control.font, control.text, box);
  if (control.focused && editable && top + caret.top >= inner.top &&
      top + caret.bottom <= inner.bottom) {
    look::Fill(cairo,
               RECT{inner.left + caret.left - box.shift, top + caret.top,
                    inner.left + caret.left - box.shift + 1, top + caret.bottom},
               look::kText);
  }
  if (multiLine && control.lines->scrolls) PaintFieldScrollBar(cairo, control);
}

void ScreenPainter::PaintFieldScrollBar(cairo_t* cairo, const ControlScene& control) {
  const FieldLines& lines = *control.lines;
  // Inside the frame, right of the text.
  RECT track{lines.area.right + 1, control.rect.top + look::kFocusFrame,
             control.rect.right - look::kFocusFrame, control.rect.bottom - look::kFocusFrame};
  // A field too small for a bar gets none, and the test on count also guards the division below.
  if (track.right <= track.left || track.bottom <= track.top || lines.count <= 0) return;
  look::Fill(cairo, track, look::kScrollTrack);
  LONG height = track.bottom - track.top;
  // The thumb is to the track as the lines shown are to all lines. With a track of 100 and 5 of 20
  // lines shown it is 25 high; the least height is 4, so that it stays visible in a long text.
  LONG thumbHeight = std::clamp<LONG>(height * lines.shown / lines.count, 4, height);
  LONG range = lines.count - lines.shown;
  LONG travel = height - thumbHeight;
  // The thumb moves over what the track leaves free. In the same example the last first line is 15
  // and the travel 75, so the thumb starts at 75 and ends exactly at the track's end. When all
  // lines fit, it stays at the top.
  LONG thumbTop = track.top + (range > 0 ? travel * lines.first / range : 0);
  look::Fill(cairo, RECT{track.left, thumbTop, track.right, thumbTop + thumbHeight},
             look::kScrollThumb);
}

void ScreenPainter::PaintSpinner(cairo_t* cairo, const ControlScene& control) {
  look::Fill(cairo, control.rect, control.focused ? look::kFocusFill : look::kWindow);
  PaintFieldFrame(cairo, control);
  double middle = (control.rect.top + control.rect.bottom) / 2.0;
  // Here disabled is tested before focus, so a disabled spinner's arrows are grey even when it has
  // the focus.
  std::uint32_t arrows = control.disabled  ? look::kGreyedText
                         : control.focused ? look::kFocus
                                           : look::kText;
  int edge = look::kFocusFrame + 2;
  Arrow(cairo, control.rect.left + edge, middle, false, arrows);
  Arrow(cairo, control.rect.right - edge, middle, true, arrows);
  // The text box leaves the arrows' room and some padding free on both sides, so that the value
  // does not run into them.
  int inset = edge + look::kArrowWidth + look::kPadding;
  TextBox box{RECT{control.rect.left + inset, control.rect.top, control.rect.right - inset,
                   control.rect.bottom}};
  box.middle = true;
  box.colour = TextColour(control);
  DrawText(cairo, control.font, control.text, box);
}

void ScreenPainter::PaintList(cairo_t* cairo, const ControlScene& control) {
  look::Fill(cairo, control.rect, look::kWindow);
  PaintFieldFrame(cairo, control);
  // Rows are inset by the focus frame's width whether or not the list has the focus, so they do
  // not move when the focus changes and their highlight cannot cover that frame.
  RECT inner = look::Inset(control.rect, look::kFocusFrame);
  int lineHeight = text.LineHeight(control.font);
  cairo_save(cairo);
  cairo_rectangle(cairo, inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top);
  cairo_clip(cairo);
  LONG y = inner.top;
  // Rows are drawn from the first item down until one would start below the list; the clip cuts a
  // last row that fits only in part.
  for (std::size_t at = 0; at < control.items.size() && y < inner.bottom; ++at) {
    RECT line{inner.left, y, inner.right, y + lineHeight};
    // A selection that is no item's index, such as -1, highlights nothing.
    bool selected = static_cast<int>(at) == control.selection;
    if (selected) look::Fill(cairo, line, look::kHighlight);
    TextBox box{RECT{line.left + look::kPadding, line.top, line.right, line.bottom}};
    box.colour = selected ? look::kHighlightText : TextColour(control);
    DrawText(cairo, control.font, control.items[at], box);
    y += lineHeight;
  }
  cairo_restore(cairo);
}

void ScreenPainter::PaintCheckBox(cairo_t* cairo, const ControlScene& control) {
  // Without the focus nothing is drawn behind the check box as a whole, only its square below.
  if (control.focused) {
    look::Fill(cairo, control.rect, look::kFocusFill);
    look::Frame(cairo, control.rect, look::kFocus, look::kFocusFrame);
  }
  LONG middle = (control.rect.top + control.rect.bottom) / 2;
  LONG left = control.rect.left + look::kFocusFrame + 1;
  // The bottom is counted from the top and not from the middle, so an odd size keeps its full
  // height: a size of 11 at middle 50 runs from 45 to 56.
  RECT square{left, middle - look::kCheckSize / 2, left + look::kCheckSize,
              middle - look::kCheckSize / 2 + look::kCheckSize};
  look::Fill(cairo, square, look::kWindow);
  look::Frame(cairo, square, control.disabled ? look::kGreyedBorder : look::kText);
  if (control.checked) {
    look::SetColour(cairo, TextColour(control));
    cairo_set_line_width(cairo, 2);
    // The tick is one line through three points: down from the left to the low corner, then up to
    // the top right.
    cairo_move_to(cairo, square.left + 2, square.top + 5.5);
    cairo_line_to(cairo, square.left + 4.5, square.bottom - 2.5);
    cairo_line_to(cairo, square.right - 2, square.top + 2);
    cairo_stroke(cairo);
  }
  // The label starts right of the square and is centred on the full height of the control, as the
  // square is.
  TextBox box{RECT{square.right + look::kPadding + 1, control.rect.top, control.rect.right,
                   control.rect.bottom}};
  box.middle = true;
  box.colour = TextColour(control);
  DrawText(cairo, control.font, control.text, box);
}

void ScreenPainter::PaintPushButton(cairo_t* cairo, const ControlScene& control) {
  look::Fill(cairo, control.rect, control.focused ? look::kFocusFill : look::kScrollTrack);
  PaintFieldFrame(cairo, control);
  TextBox box{control.rect};
  box.align = TextBox::Align::Centre;
  box.middle = true;
  box.colour = TextColour(control);
  DrawText(cairo, control.font, control.text, box);
}

void ScreenPainter::PaintDateTime(cairo_t* cairo, const ControlScene& control) {
  look::Fill(cairo, control.rect, control.focused ? look::kFocusFill : look::kWindow);
  PaintFieldFrame(cairo, control);
  RECT inner = look::Inset(control.rect, look::kPadding);
  TextBox box{inner};
  box.middle = true;
  box.colour = TextColour(control);
  DrawText(cairo, control.font, control.text, box);
  // The highlight needs the focus and a selection that is not empty; otherwise the text drawn
  // above is the finished control.
  if (!control.focused || control.selectionStart >= control.selectionEnd) return;
  // The field being edited, the hour or the minute, stands out as a selection does:
  // the same text drawn again in light letters, clipped to the highlight.
  int lineHeight = text.LineHeight(control.font);
  // Centres one line in the inner rectangle, as PaintField does for a single line, so that the
  // highlight sits behind the text.
  LONG top = inner.top + (inner.bottom - inner.top - lineHeight) / 2;
  RECT highlight{
      inner.left + text.CaretRect(control.font, control.text, control.selectionStart).left, top,
      inner.left + text.CaretRect(control.font, control.text, control.selectionEnd).left,
      top + lineHeight};
  // Text wider than the control would carry the highlight over the frame, so it is cut at the
  // inner edge.
  highlight.right = std::min(highlight.right, inner.right);
  if (highlight.right <= highlight.left) return;
  look::Fill(cairo, highlight, look::kHighlight);
  // The second text keeps the inner rectangle's top and bottom, so that it is centred at the same
  // height as the first.
  TextBox over{RECT{highlight.left, inner.top, highlight.right, inner.bottom}};
  over.middle = true;
  // The box starts at the highlight, so the text is shifted back by the same distance. With the
  // inner edge at 10 and the highlight at 34 the shift is 24, and the text again starts at 10, its
  // light letters exactly over the dark ones.
  over.shift = static_cast<int>(highlight.left - inner.left);
  over.colour = look::kHighlightText;
  text.Draw(cairo, control.font, control.text, over);
}

}  // namespace corv::device
