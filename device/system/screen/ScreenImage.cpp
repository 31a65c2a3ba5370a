/*
 * Turns a window scene into pixels, and pixels into PNG bytes and back, by way of cairo image
 * surfaces held in memory. ImageOfScene has the painter draw onto a surface and copies the result
 * out with ImageOf, which DecodePng uses too; EncodePng copies the other way and lets cairo write
 * the surface. Both PNG directions stream through callbacks over a byte vector, so no file is
 * opened here.
 */
#include "device/system/screen/ScreenImage.h"

#include <cstring>
#include <memory>

#include "device/system/screen/Screen.h"
#include "device/system/screen/ScreenLook.h"
#include "device/system/screen/ScreenPainter.h"

namespace corv::device {
namespace {

using look::Context;
using look::Surface;

// Copies an image surface's pixels out; the screen is opaque, so cairo's
// premultiplied pixels are the colours themselves.
ScreenImage ImageOf(cairo_surface_t* surface) {
  // Cairo may still hold drawing back; the flush must come before the pixels are read directly.
  cairo_surface_flush(surface);
  ScreenImage image;
  image.width = cairo_image_surface_get_width(surface);
  image.height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  image.pixels.resize(static_cast<std::size_t>(image.width) *
                      static_cast<std::size_t>(image.height));
  // Copied row by row, because cairo sets the stride and the packed result has none: row y starts
  // at y * stride bytes in the surface but at y * width pixels in the image.
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(&image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width)],
                data + static_cast<std::ptrdiff_t>(y) * stride,
                static_cast<std::size_t>(image.width) * sizeof(std::uint32_t));
  }
  return image;
}

// The reader only refers to the bytes, so the vector must outlive the cairo call that reads
// through it.
struct PngReader {
  const std::vector<std::uint8_t>& bytes;
  std::size_t offset = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  // The offset never passes the size, so the subtraction cannot wrap. With 10 bytes, 8 of them
  // read, a request for 4 finds 2 left and fails without copying.
  if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t WritePng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::vector<std::uint8_t>*>(closure)->insert(
      static_cast<std::vector<std::uint8_t>*>(closure)->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::uint32_t ScreenImage::At(int x, int y) const {
  // The 0 returned outside differs from opaque black, which is 0xFF000000.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)];
}

ScreenImage ImageOfScene(TextEngine& text, const ScreenScene& scene) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, screen::kWidth, screen::kHeight));
  Context cairo(cairo_create(surface.get()));
  ScreenPainter painter(text);
  painter.Paint(cairo.get(), scene);
  cairo.reset();
  ScreenImage image = ImageOf(surface.get());
  // The painter gathers the cut texts while it paints, so they are complete only after Paint.
  image.cutTexts = painter.CutTexts();
  // RGB24 leaves the alpha byte undefined: the screen is opaque.
  for (std::uint32_t& pixel : image.pixels) pixel |= 0xFF000000;
  return image;
}

std::vector<std::uint8_t> EncodePng(const ScreenImage& image) {
  // The screen is opaque: the file holds colours without alpha.
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height));
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride,
                &image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width)],
                static_cast<std::size_t>(image.width) * sizeof(std::uint32_t));
  }
  // Cairo has to be told that the pixels were changed behind its back before it uses the surface
  // again.
  cairo_surface_mark_dirty(surface.get());
  std::vector<std::uint8_t> png;
  if (cairo_surface_write_to_png_stream(surface.get(), &WritePng, &png) != CAIRO_STATUS_SUCCESS) {
    // An empty vector is the only sign of failure the caller gets.
    return {};
  }
  return png;
}

Result<ScreenImage> DecodePng(const std::vector<std::uint8_t>& png) {
  PngReader reader{png};
  Surface surface(cairo_image_surface_create_from_png_stream(&ReadPng, &reader));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return Error{"not a PNG image"};
  }
  // Cairo gives this format for a PNG without alpha, such as EncodePng writes. Setting the alpha
  // byte makes the pixels comparable with those of ImageOfScene.
  if (cairo_image_surface_get_format(surface.get()) == CAIRO_FORMAT_RGB24) {
    ScreenImage image = ImageOf(surface.get());
    for (std::uint32_t& pixel : image.pixels) pixel |= 0xFF000000;
    return image;
  }
  return ImageOf(surface.get());
}

}  // namespace corv::device
