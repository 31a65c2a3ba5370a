// ScreenImage: the phone's screen as pixels, drawn from a scene, and as a PNG file's
// bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/screen/TextEngine.h"
#include "device/system/screen/WindowScene.h"

namespace corv::device {

struct CORV_SYSTEM_API ScreenImage {
  int width = 0;
  int height = 0;
  // Rows from the top, each pixel 0xAARRGGBB.
  std::vector<std::uint32_t> pixels;
  // The texts drawn cut off at their boxes' edges (ScreenPainter::CutTexts); none
  // in an image read back from a PNG.
  std::vector<std::u16string> cutTexts;

  // The pixel at x, y; 0 outside the image.
  std::uint32_t At(int x, int y) const;
  // The pixel's colour without its alpha, 0xRRGGBB.
  std::uint32_t Colour(int x, int y) const { return At(x, y) & 0xFFFFFF; }
};

// The screen, 240 x 320 pixels, as the scene shows it.
CORV_SYSTEM_API ScreenImage ImageOfScene(TextEngine& text, const ScreenScene& scene);

// The image as a PNG file.
CORV_SYSTEM_API std::vector<std::uint8_t> EncodePng(const ScreenImage& image);
// A PNG file's image; for the tests and tools that read the screen back.
CORV_SYSTEM_API Result<ScreenImage> DecodePng(const std::vector<std::uint8_t>& png);

}  // namespace corv::device
