// The phone's look: the colours and small measures of the screen's drawing, named
// once, and the cairo steps every part of the drawing shares.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>

#include "device/system/screen/Screen.h"
#include "platform/WindowTypes.h"

namespace corv::device::look {

// Colours as 0xRRGGBB.
inline constexpr std::uint32_t kTitleBar = 0x1F4E9B;
inline constexpr std::uint32_t kTitleText = 0xFFFFFF;
inline constexpr std::uint32_t kSoftKeyBar = 0x262626;
inline constexpr std::uint32_t kSoftKeyText = 0xFFFFFF;
inline constexpr std::uint32_t kSoftKeyRule = 0x5A5A5A;
inline constexpr std::uint32_t kWindow = 0xFFFFFF;
inline constexpr std::uint32_t kText = 0x000000;
inline constexpr std::uint32_t kGreyedText = 0x9A9A9A;
inline constexpr std::uint32_t kBorder = 0x8A8A8A;
inline constexpr std::uint32_t kGreyedBorder = 0xC8C8C8;
// The focused control's frame, and the highlight of a selection or a menu's item.
inline constexpr std::uint32_t kFocus = 0x2F6FDB;
inline constexpr std::uint32_t kFocusFill = 0xDCE8FB;
inline constexpr std::uint32_t kHighlight = 0x2F6FDB;
inline constexpr std::uint32_t kHighlightText = 0xFFFFFF;
inline constexpr std::uint32_t kSelectionFill = 0xBBD3FF;
inline constexpr std::uint32_t kScrollTrack = 0xE0E0E0;
inline constexpr std::uint32_t kScrollThumb = 0x7A7A7A;
inline constexpr std::uint32_t kMenu = 0xFFFFFF;
inline constexpr std::uint32_t kMenuBorder = 0x404040;
inline constexpr std::uint32_t kInformation = 0x2F6FDB;
inline constexpr std::uint32_t kWarning = 0xF2C500;
inline constexpr std::uint32_t kStop = 0xD02020;

// Space between a field's frame and its text.
inline constexpr int kPadding = screen::kFieldPadding;
// The width of a focused control's frame.
inline constexpr int kFocusFrame = 2;
// A check box's square.
inline constexpr int kCheckSize = 11;
// A spinner's arrow: its width, and its height at the base.
inline constexpr int kArrowWidth = 5;
inline constexpr int kArrowHeight = 9;

// Owners of cairo's surfaces and drawing contexts.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

inline void SetColour(cairo_t* cairo, std::uint32_t colour) {
  cairo_set_source_rgb(cairo, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                       (colour & 0xFF) / 255.0);
}

inline void Fill(cairo_t* cairo, const RECT& rect, std::uint32_t colour) {
  SetColour(cairo, colour);
  cairo_rectangle(cairo, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  cairo_fill(cairo);
}

// A frame of the given width inside the rectangle.
inline void Frame(cairo_t* cairo, const RECT& rect, std::uint32_t colour, int width = 1) {
  SetColour(cairo, colour);
  cairo_set_line_width(cairo, width);
  double inset = width / 2.0;
  cairo_rectangle(cairo, rect.left + inset, rect.top + inset, rect.right - rect.left - width,
                  rect.bottom - rect.top - width);
  cairo_stroke(cairo);
}

inline RECT Inset(const RECT& rect, int by) {
  return RECT{rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

}  // namespace corv::device::look
