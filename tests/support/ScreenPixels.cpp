/*
 * Decodes a PNG from the host's disk and scans rectangles of a decoded picture pixel by pixel. The
 * scans clip the given area to the picture and leave out its right and bottom edges, so an area
 * partly or wholly outside is allowed. The two brightness tests split the scale at 128 and fit as
 * the test that the bounds scan takes.
 */
#include "support/ScreenPixels.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace corv::test {
namespace {

// The weights add up to 1000, so the result stays within 0 to 255. Pure red gives 299 * 255 / 1000
// = 76, which is ink; pure green gives 149, which is light.
int Luminance(std::uint32_t colour) {
  return (299 * static_cast<int>((colour >> 16) & 0xFF) +
          587 * static_cast<int>((colour >> 8) & 0xFF) + 114 * static_cast<int>(colour & 0xFF)) /
         1000;
}

}  // namespace

Result<device::ScreenImage> ReadPngFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"cannot read " + file.string()};
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  return device::DecodePng(bytes);
}

bool IsInk(std::uint32_t colour) { return Luminance(colour & 0xFFFFFF) < 128; }
bool IsLight(std::uint32_t colour) { return Luminance(colour & 0xFFFFFF) >= 128; }

std::optional<RECT> BoundsOf(const device::ScreenImage& image, const RECT& area,
                             const std::function<bool(std::uint32_t colour)>& picks) {
  std::optional<RECT> bounds;
  for (LONG y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, image.height); ++y) {
    for (LONG x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, image.width); ++x) {
      if (!picks(image.Colour(x, y))) continue;
      if (!bounds) {
        // Right and bottom lie one past the pixel: a first hit at (3, 5) gives {3, 5, 4, 6}.
        bounds = RECT{x, y, x + 1, y + 1};
      } else {
        bounds = RECT{std::min(bounds->left, x), std::min(bounds->top, y),
                      std::max(bounds->right, x + 1), std::max(bounds->bottom, y + 1)};
      }
    }
  }
  return bounds;
}

int CountColour(const device::ScreenImage& image, const RECT& area, std::uint32_t colour) {
  int count = 0;
  for (LONG y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, image.height); ++y) {
    for (LONG x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, image.width); ++x) {
      count += image.Colour(x, y) == colour ? 1 : 0;
    }
  }
  return count;
}

}  // namespace corv::test
