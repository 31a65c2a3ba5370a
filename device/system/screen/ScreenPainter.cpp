/*
 * Draws a scene onto a cairo context from back to front: the white ground, the windows in the
 * scene's order, the title bar and soft-key bar, and last the open menus. The last window in the
 * scene supplies the title, the soft keys and the menus. Text drawn here goes through DrawText,
 * which notes each text the engine could not show whole; nothing here empties that list, so it
 * grows with each Paint on the same painter. Every clip is undone by a restore before the next
 * part is drawn.
 */
#include "device/system/screen/ScreenPainter.h"

#include <algorithm>
#include <string>

#include "device/system/screen/Screen.h"
#include "device/system/screen/ScreenLook.h"
#include "device/system/screen/TextMeasure.h"
#include "platform/WindowShell.h"

namespace corv::device {
namespace {

// The font is taken by value, so the caller's copy keeps its weight.
LOGFONTW Bold(LOGFONTW font) {
  font.lfWeight = FW_BOLD;
  return font;
}

// The pop-up menus' items: their height beyond the text's, and the room for the
// item's number on its left and a further menu's arrow on its right.
constexpr int kMenuItemPadding = 4;
constexpr int kMenuNumberWidth = 18;
constexpr int kMenuArrowWidth = 14;
constexpr int kMenuMinWidth = 100;
// How far a nested menu stands in from and above the one it came from.
constexpr int kMenuCascade = 16;

}  // namespace

void ScreenPainter::Paint(cairo_t* cairo, const ScreenScene& scene) {
  look::Fill(cairo, RECT{0, 0, screen::kWidth, screen::kHeight}, look::kWindow);
  // With no windows this stays null: the title is then empty, the soft-key bar is bare and no menu
  // is drawn.
  const WindowScene* top = scene.windows.empty() ? nullptr : &scene.windows.back();
  for (const WindowScene& window : scene.windows) PaintWindow(cairo, window);
  // The bars come after the windows, so they cover whatever part of a window's rectangle reaches
  // beneath them.
  PaintTitleBar(cairo, top != nullptr ? top->title : std::u16string());
  PaintSoftKeyBar(cairo, top);
  if (top != nullptr) {
    // Going from the outermost menu inwards puts each nested menu on top of the one it came from.
    for (std::size_t depth = 0; depth < top->menus.size(); ++depth) {
      PaintMenu(cairo, top->menus[depth], static_cast<int>(depth));
    }
  }
}

void ScreenPainter::DrawText(cairo_t* cairo, const LOGFONTW& font, std::u16string_view shown,
                             const TextBox& box) {
  // Draw's false result means that the text was cut off at its box.
  if (!text.Draw(cairo, font, shown, box)) cutTexts.emplace_back(shown);
}

void ScreenPainter::PaintTitleBar(cairo_t* cairo, const std::u16string& title) {
  RECT bar{0, 0, screen::kWidth, screen::kTitleBarHeight};
  look::Fill(cairo, bar, look::kTitleBar);
  TextBox box{RECT{bar.left + 4, bar.top, bar.right - 4, bar.bottom}};
  box.middle = true;
  box.colour = look::kTitleText;
  DrawText(cairo, Bold(SystemFont()), title, box);
}

void ScreenPainter::PaintWindow(cairo_t* cairo, const WindowScene& window) {
  look::Fill(cairo, window.rect, look::kWindow);
  // The clip keeps controls that are scrolled or placed partly outside the client area from
  // painting over their surroundings.
  cairo_save(cairo);
  cairo_rectangle(cairo, window.client.left, window.client.top,
                  window.client.right - window.client.left,
                  window.client.bottom - window.client.top);
  cairo_clip(cairo);
  // The first child is the top of the children's z-order: it is drawn last.
  for (auto control = window.controls.rbegin(); control != window.controls.rend(); ++control) {
    PaintControl(cairo, *control);
  }
  PaintMessageBoxIcon(cairo, window);
  cairo_restore(cairo);
  // The scroll bar stands just right of the client area, so it can be drawn only after the clip is
  // gone.
  if (window.verticalScroll) PaintScrollBar(cairo, window);
}

void ScreenPainter::PaintScrollBar(cairo_t* cairo, const WindowScene& window) {
  RECT track{window.client.right, window.client.top, window.client.right + screen::kScrollBarWidth,
             window.client.bottom};
  look::Fill(cairo, track, look::kScrollTrack);
  LONG height = track.bottom - track.top;
  // Content shorter than the track counts as the track's height, so the thumb then fills the track
  // and the range below is never negative.
  LONG content = std::max(window.contentHeight, height);
  if (height <= 0 || content <= 0) return;
  // The thumb takes the share of the track that the visible part has of the content: a track of
  // 200 with content of 500 gives 80. Content of 10000 would give 4, which is raised to 7, the
  // bar's width, to stay visible.
  LONG thumbHeight = std::clamp<LONG>(height * height / content, screen::kScrollBarWidth, height);
  // The thumb travels the track as the controls travel their range: at the end of
  // one, it is at the end of the other.
  LONG range = content - height;
  LONG travel = height - thumbHeight;
  // With a track of 200 and content of 500 the range is 300 and the travel 120, so a scroll of 150
  // puts the thumb 60 below the track's top. A range of 0 must not reach the division.
  LONG thumbTop =
      track.top + (range > 0 ? std::clamp<LONG>(window.scrolled * travel / range, 0, travel) : 0);
  look::Fill(cairo, RECT{track.left + 1, thumbTop, track.right - 1, thumbTop + thumbHeight},
             look::kScrollThumb);
}

void ScreenPainter::PaintMessageBoxIcon(cairo_t* cairo, const WindowScene& window) {
  if (window.messageBoxIcon == 0) return;
  double size = screen::kMessageBoxIconSize;
  double left = window.client.left + screen::kMessageBoxMargin;
  double top = window.client.top + screen::kMessageBoxMargin;
  std::u16string sign;
  std::uint32_t signColour = look::kHighlightText;
  // The exclamation sign stands in black on a triangle; the other icons are a circle with a white
  // sign, where any value but the hand and the question mark gives the "i".
  if (window.messageBoxIcon == MB_ICONEXCLAMATION) {
    look::SetColour(cairo, look::kWarning);
    cairo_move_to(cairo, left + size / 2, top);
    cairo_line_to(cairo, left + size, top + size);
    cairo_line_to(cairo, left, top + size);
    cairo_close_path(cairo);
    cairo_fill(cairo);
    sign = u"!";
    signColour = look::kText;
  } else {
    look::SetColour(cairo, window.messageBoxIcon == MB_ICONHAND ? look::kStop : look::kInformation);
    cairo_arc(cairo, left + size / 2, top + size / 2, size / 2, 0, 2 * 3.14159265358979);
    cairo_fill(cairo);
    sign = window.messageBoxIcon == MB_ICONHAND       ? u"\u00D7"
           : window.messageBoxIcon == MB_ICONQUESTION ? u"?"
                                                      : u"i";
  }
  LOGFONTW font = Bold(SystemFont());
  // A negative height asks for the character height in pixels rather than the line's cell height.
  font.lfHeight = -13;
  auto edge = static_cast<LONG>(size);
  // Starting the box 2 pixels lower moves its vertical middle, and so the sign, down by 1.
  TextBox box{RECT{static_cast<LONG>(left), static_cast<LONG>(top) + 2,
                   static_cast<LONG>(left) + edge, static_cast<LONG>(top) + edge}};
  box.align = TextBox::Align::Centre;
  box.middle = true;
  box.colour = signColour;
  DrawText(cairo, font, sign, box);
}

void ScreenPainter::PaintSoftKeyBar(cairo_t* cairo, const WindowScene* window) {
  const RECT& bar = screen::kSoftKeyBar;
  look::Fill(cairo, bar, look::kSoftKeyBar);
  if (window == nullptr || !window->hasSoftKeyBar) return;
  // The middle is 120: the rule takes column 120, the left key's box ends before it and the right
  // key's box starts at 121.
  LONG middle = (bar.left + bar.right) / 2;
  look::Fill(cairo, RECT{middle, bar.top + 5, middle + 1, bar.bottom - 5}, look::kSoftKeyRule);
  LOGFONTW font = SystemFont();
  for (std::size_t key = 0; key < 2; ++key) {
    TextBox box{key == 0 ? RECT{bar.left, bar.top, middle, bar.bottom}
                         : RECT{middle + 1, bar.top, bar.right, bar.bottom}};
    box.align = TextBox::Align::Centre;
    box.middle = true;
    box.colour = look::kSoftKeyText;
    DrawText(cairo, font, window->softKeys[key], box);
  }
}

void ScreenPainter::PaintMenu(cairo_t* cairo, const MenuScene& menu, int depth) {
  LOGFONTW font = SystemFont();
  int lineHeight = text.LineHeight(font) + kMenuItemPadding;
  // The widest label sets the menu's width: 150 pixels give 18 + 150 + 14 + 2 = 184, while 50 give
  // 84, which is raised to 100. The screen's width is the upper limit.
  int widest = 0;
  for (const std::u16string& label : menu.labels) {
    widest = std::max(widest, text.TextWidth(font, label));
  }
  // The items stand inside the menu's frame, one pixel on either side.
  LONG width = std::clamp<LONG>(kMenuNumberWidth + widest + kMenuArrowWidth + 2, kMenuMinWidth,
                                screen::kWidth);
  LONG height = static_cast<LONG>(menu.labels.size()) * lineHeight + 2;
  // Menus grow upwards from the soft-key bar: the first ends at 294, one nested in it at 278.
  LONG bottom = screen::kSoftKeyBar.top - depth * kMenuCascade;
  // The left key's menus start at the left edge and step right, the other key's start at the right
  // edge and step left. At a width of 100 the latter stand at 140, then at 124.
  LONG left =
      menu.softKey == 0 ? depth * kMenuCascade : screen::kWidth - width - depth * kMenuCascade;
  left = std::clamp<LONG>(left, 0, screen::kWidth - width);
  // The top is held below the title bar, however many items there are.
  RECT box{left, std::max<LONG>(bottom - height, screen::kTitleBarHeight), left + width, bottom};
  look::Fill(cairo, box, look::kMenu);
  look::Frame(cairo, box, look::kMenuBorder);
  // The clip keeps the highlight and the labels inside the menu's box.
  cairo_save(cairo);
  cairo_rectangle(cairo, box.left, box.top, box.right - box.left, box.bottom - box.top);
  cairo_clip(cairo);
  for (std::size_t at = 0; at < menu.labels.size(); ++at) {
    // The extra 1 skips the frame's top line, as the 2 added to the height allows for both frame
    // lines.
    LONG top = box.top + 1 + static_cast<LONG>(at) * lineHeight;
    RECT line{box.left + 1, top, box.right - 1, top + lineHeight};
    bool selected = at == menu.selection;
    if (selected) look::Fill(cairo, line, look::kHighlight);
    std::uint32_t colour = selected ? look::kHighlightText : look::kText;
    // The phone numbers the first nine items: their digit chooses them.
    if (at < 9) {
      TextBox number{RECT{line.left + 4, line.top, line.left + kMenuNumberWidth, line.bottom}};
      number.middle = true;
      number.colour = colour;
      // Adding to the character '1' gives '1' for the first item and '9' for the item at 8, so the
      // number is always one character.
      DrawText(cairo, font, std::u16string(1, static_cast<char16_t>(u'1' + at)), number);
    }
    TextBox label{
        RECT{line.left + kMenuNumberWidth, line.top, line.right - kMenuArrowWidth, line.bottom}};
    label.middle = true;
    label.colour = colour;
    DrawText(cairo, font, menu.labels[at], label);
    // The list of flags may be shorter than the labels; an item without a flag gets no arrow.
    if (at < menu.opensMenu.size() && menu.opensMenu[at]) {
      TextBox arrow{RECT{line.right - kMenuArrowWidth, line.top, line.right, line.bottom}};
      arrow.middle = true;
      arrow.align = TextBox::Align::Centre;
      arrow.colour = colour;
      DrawText(cairo, font, u"\u25B8", arrow);
    }
  }
  cairo_restore(cairo);
}

}  // namespace corv::device
