#include "device/system/screen/TextEngine.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include "device/system/screen/ScreenLook.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

constexpr const char* kFallbackFace = "DejaVu Sans";
constexpr const char* kFixedFace = "DejaVu Sans Mono";
// The phone's face, which this host lacks, is narrower than DejaVu Sans: set at the
// same pixel size DejaVu Sans would make a 114-unit template some 285 pixels wide on
// a 240-pixel screen. The fallback is set this much smaller, so that dialog units, and
// with them every template, keep the phone's proportions.
constexpr double kFallbackScale = 0.8;

struct DescriptionDeleter {
  void operator()(PangoFontDescription* description) const {
    pango_font_description_free(description);
  }
};
using Description = std::unique_ptr<PangoFontDescription, DescriptionDeleter>;

Description DescriptionOf(const LOGFONTW& font) {
  Description description(pango_font_description_new());
  std::string family;
  if ((font.lfPitchAndFamily & 0x3) == FIXED_PITCH) {
    family = kFixedFace;
  } else {
    // A comma would start another family of pango's list.
    family = ToUtf8(WideView(font.lfFaceName));
    family.erase(std::remove(family.begin(), family.end(), ','), family.end());
    family += family.empty() ? kFallbackFace : std::string(",") + kFallbackFace;
  }
  pango_font_description_set_family(description.get(), family.c_str());
  bool fallsBack = (font.lfPitchAndFamily & 0x3) != FIXED_PITCH &&
                   !std::u16string_view(font.lfFaceName).starts_with(u"DejaVu");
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

void TextEngine::Draw(cairo_t* cairo, const LOGFONTW& font, std::u16string_view text,
                      const TextBox& box) {
  LONG boxWidth = box.rect.right - box.rect.left;
  LONG boxHeight = box.rect.bottom - box.rect.top;
  if (text.empty() || boxWidth <= 0 || boxHeight <= 0) return;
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
  double y = box.rect.top;
  if (box.middle) y += (boxHeight - height) / 2;
  cairo_save(cairo);
  cairo_rectangle(cairo, box.rect.left, box.rect.top, boxWidth, boxHeight);
  cairo_clip(cairo);
  look::SetColour(cairo, box.colour);
  cairo_move_to(cairo, x, y);
  pango_cairo_show_layout(cairo, layout.get());
  cairo_restore(cairo);
}

}  // namespace corv::device
