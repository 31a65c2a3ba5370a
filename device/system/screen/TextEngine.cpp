#include "device/system/screen/TextEngine.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "device/system/screen/ScreenLook.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

// The phone's face, which this host lacks, is a condensed sans serif; Liberation Sans
// Narrow stands in for it, set a little smaller than the phone's pixel size, so that
// the templates' longest bold labels take one line of the 240-pixel screen, as on the
// phone, and dialog units keep the phone's proportions.
constexpr const char* kFallbackFace = "Liberation Sans Narrow";
constexpr double kFallbackScale = 0.875;
constexpr const char* kFixedFace = "DejaVu Sans Mono";
// What the faces above lack: DejaVu Sans has the symbols and most alphabets, Droid
// Sans Fallback the Chinese and Japanese scripts, WenQuanYi Micro Hei the Korean
// syllables that Droid Sans Fallback lacks. Named here rather than left to the host's
// own fallback, so that text is set alike on every host.
constexpr const char* kLastFaces = ",DejaVu Sans,Droid Sans Fallback,WenQuanYi Micro Hei";
// The families the device has: a font that names one of them is set at its size.
constexpr std::u16string_view kDeviceFamilies[] = {u"DejaVu", u"Liberation", u"Droid",
                                                   u"WenQuanYi"};

bool IsDeviceFace(std::u16string_view face) {
  return std::any_of(std::begin(kDeviceFamilies), std::end(kDeviceFamilies),
                     [&](std::u16string_view family) { return face.starts_with(family); });
}

struct DescriptionDeleter {
  void operator()(PangoFontDescription* description) const {
    pango_font_description_free(description);
  }
};
using Description = std::unique_ptr<PangoFontDescription, DescriptionDeleter>;

Description DescriptionOf(const LOGFONTW& font) {
  Description description(pango_font_description_new());
  std::string family;
  bool fixed = (font.lfPitchAndFamily & 0x3) == FIXED_PITCH;
  if (fixed) {
    family = kFixedFace;
  } else {
    // A comma would start another family of pango's list.
    family = ToUtf8(WideView(font.lfFaceName));
    family.erase(std::remove(family.begin(), family.end(), ','), family.end());
    family += family.empty() ? kFallbackFace : std::string(",") + kFallbackFace;
  }
  family += kLastFaces;
  pango_font_description_set_family(description.get(), family.c_str());
  bool fallsBack = !fixed && !IsDeviceFace(WideView(font.lfFaceName));
  LONG weight = font.lfWeight == 0 ? FW_NORMAL : std::clamp<LONG>(font.lfWeight, 100, 1000);
  pango_font_description_set_weight(description.get(), static_cast<PangoWeight>(weight));
  pango_font_description_set_style(description.get(),
                                   font.lfItalic != 0 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  double pixels = FontPixelHeight(font) * (fallsBack ? kFallbackScale : 1.0);
  pango_font_description_set_absolute_size(description.get(), pixels * PANGO_SCALE);
  return description;
}

int PixelWidth(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  return logical.width;
}

}  // namespace

void TextEngine::ObjectDeleter::operator()(void* object) const { g_object_unref(object); }

TextEngine::TextEngine() = default;

TextEngine::~TextEngine() = default;

PangoContext* TextEngine::Context() {
  if (context) return context.get();
  fontMap.reset(pango_cairo_font_map_new());
  context.reset(pango_font_map_create_context(fontMap.get()));
  // Fixed options rather than the host's desktop settings, so that text is set the
  // same everywhere: grey antialiasing, slight hinting, whole-pixel advances as on
  // the phone.
  std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options(
      cairo_font_options_create(), &cairo_font_options_destroy);
  cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(context.get(), options.get());
  return context.get();
}

TextEngine::Layout TextEngine::MakeLayout(const LOGFONTW& font, std::u16string_view text) {
  Layout layout(pango_layout_new(Context()));
  Description description = DescriptionOf(font);
  pango_layout_set_font_description(layout.get(), description.get());
  std::string utf8 = ToUtf8(text);
  pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));
  return layout;
}

BaseUnits TextEngine::FontBaseUnits(const LOGFONTW& font) {
  std::lock_guard lock(mutex);
  auto key = std::make_tuple(std::u16string(WideView(font.lfFaceName)), FontPixelHeight(font),
                             font.lfWeight, font.lfItalic != 0, font.lfPitchAndFamily);
  if (auto found = baseUnits.find(key); found != baseUnits.end()) return found->second;
  Layout layout = MakeLayout(font, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout.get(), &width, &height);
  BaseUnits units{(width / 26 + 1) / 2, height};
  baseUnits.emplace(std::move(key), units);
  return units;
}

int TextEngine::TextWidth(const LOGFONTW& font, std::u16string_view text) {
  std::lock_guard lock(mutex);
  return PixelWidth(MakeLayout(font, text).get());
}

// A line is as high as the font's base units say, measured once per font.
int TextEngine::LineHeight(const LOGFONTW& font) { return FontBaseUnits(font).height; }

int TextEngine::WrappedLines(const LOGFONTW& font, std::u16string_view text, int width) {
  std::lock_guard lock(mutex);
  Layout layout = MakeLayout(font, text);
  pango_layout_set_width(layout.get(), std::max(1, width) * PANGO_SCALE);
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  return pango_layout_get_line_count(layout.get());
}

RECT TextEngine::CaretRect(const LOGFONTW& font, std::u16string_view text, std::size_t position,
                           int wrapWidth) {
  std::lock_guard lock(mutex);
  Layout layout = MakeLayout(font, text);
  if (wrapWidth > 0) {
    pango_layout_set_width(layout.get(), wrapWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  }
  auto index = static_cast<int>(ToUtf8(text.substr(0, std::min(position, text.size()))).size());
  PangoRectangle strong;
  pango_layout_get_cursor_pos(layout.get(), index, &strong, nullptr);
  int x = PANGO_PIXELS(strong.x);
  int y = PANGO_PIXELS(strong.y);
  return RECT{x, y, x + 1, y + PANGO_PIXELS(strong.height)};
}

bool TextEngine::SetsEveryCharacter(const LOGFONTW& font, std::u16string_view text) {
  std::lock_guard lock(mutex);
  return pango_layout_get_unknown_glyphs_count(MakeLayout(font, text).get()) == 0;
}

bool TextEngine::Draw(cairo_t* cairo, const LOGFONTW& font, std::u16string_view text,
                      const TextBox& box) {
  LONG boxWidth = box.rect.right - box.rect.left;
  LONG boxHeight = box.rect.bottom - box.rect.top;
  if (text.empty()) return true;
  if (boxWidth <= 0 || boxHeight <= 0) return false;
  std::lock_guard lock(mutex);
  Layout layout = MakeLayout(font, text);
  if (box.wrap) {
    pango_layout_set_width(layout.get(), static_cast<int>(boxWidth) * PANGO_SCALE);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  }
  PangoAlignment alignment = box.align == TextBox::Align::Centre  ? PANGO_ALIGN_CENTER
                             : box.align == TextBox::Align::Right ? PANGO_ALIGN_RIGHT
                                                                  : PANGO_ALIGN_LEFT;
  pango_layout_set_alignment(layout.get(), alignment);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout.get(), &width, &height);
  double x = box.rect.left - box.shift;
  // Without wrapping the layout is as wide as its widest line; it is placed in the
  // box here.
  if (!box.wrap && box.align == TextBox::Align::Centre) x += (boxWidth - width) / 2;
  if (!box.wrap && box.align == TextBox::Align::Right) x += boxWidth - width;
  double y = box.rect.top - box.rise;
  if (box.middle) y += (boxHeight - height) / 2;
  cairo_save(cairo);
  cairo_rectangle(cairo, box.rect.left, box.rect.top, boxWidth, boxHeight);
  cairo_clip(cairo);
  look::SetColour(cairo, box.colour);
  cairo_move_to(cairo, x, y);
  pango_cairo_show_layout(cairo, layout.get());
  cairo_restore(cairo);
  // Whole when the lines' logical extents, where they were set, stand in the box.
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  double left = x + logical.x;
  double top = y + logical.y;
  return left >= box.rect.left && top >= box.rect.top && left + logical.width <= box.rect.right &&
         top + logical.height <= box.rect.bottom;
}

}  // namespace corv::device
