// Reading a picture of the screen back: where its pixels of a kind lie, for tests
// that look at what the screen drew rather than at how it drew it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "device/system/screen/ScreenImage.h"
#include "platform/WindowTypes.h"

namespace corv::test {

// The picture in a PNG file that the screen wrote.
Result<device::ScreenImage> ReadPngFile(const std::filesystem::path& file);

// Text and lines on a light ground: pixels darker than mid-grey.
bool IsInk(std::uint32_t colour);
// Text on a dark ground: pixels lighter than mid-grey.
bool IsLight(std::uint32_t colour);

// The smallest rectangle holding every pixel of the area that the test picks; none
// when it picks none.
std::optional<RECT> BoundsOf(const device::ScreenImage& image, const RECT& area,
                             const std::function<bool(std::uint32_t colour)>& picks);
// How many pixels of the area have exactly that colour (0xRRGGBB).
int CountColour(const device::ScreenImage& image, const RECT& area, std::uint32_t colour);

}  // namespace corv::test
