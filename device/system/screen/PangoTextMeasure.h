// PangoTextMeasure: the window system's text measure on the device: text measured by
// pango in the fonts the screen draws with, so that dialog units follow the real
// font.
#pragma once

#include <memory>

#include "device/system/Export.h"
#include "device/system/screen/TextEngine.h"
#include "device/system/screen/TextMeasure.h"

namespace corv::device {

class CORV_SYSTEM_API PangoTextMeasure final : public TextMeasure {
 public:
  explicit PangoTextMeasure(std::shared_ptr<TextEngine> engine) : engine(std::move(engine)) {}

  BaseUnits FontBaseUnits(const LOGFONTW& font) override { return engine->FontBaseUnits(font); }
  int TextWidth(const LOGFONTW& font, std::u16string_view text) override {
    return engine->TextWidth(font, text);
  }
  int WrappedLines(const LOGFONTW& font, std::u16string_view text, int width) override {
    return engine->WrappedLines(font, text, width);
  }

 private:
  std::shared_ptr<TextEngine> engine;
};

}  // namespace corv::device
