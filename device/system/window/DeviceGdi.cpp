/*
 * Keeps fonts and bitmaps together in one map, each as a variant marked stock or not, with one
 * mutex around the map. Creating an object copies the caller's data in, and FontOf, BitmapOf and
 * GetObjectW copy it out, so a handle deleted on another thread leaves no caller with a dangling
 * pointer. The constructor adds the system font first, and its handle stays fixed from then on.
 */
#include "device/system/window/DeviceGdi.h"

#include <cstring>

#include "device/system/kernel/LastError.h"
#include "device/system/screen/TextMeasure.h"

namespace corv::device {
namespace {

// GDI handles lie apart from window handles and step by 16 like them.
constexpr std::uint64_t kHandleBase = 0x6000'0000;

}  // namespace

DeviceGdi::DeviceGdi() {
  std::lock_guard lock(mutex);
  systemFont = AddLocked(Object{SystemFont(), true});
}

// The caller must hold the mutex, which one thread cannot lock twice. The index is raised before
// use and never lowered: the first handle is 0x60000010, the next 0x60000020, and a deleted handle
// is not given out again.
HGDIOBJ DeviceGdi::AddLocked(Object object) {
  auto handle = reinterpret_cast<HGDIOBJ>(kHandleBase + (++lastIndex << 4));
  objects.emplace(handle, std::move(object));
  return handle;
}

HGDIOBJ DeviceGdi::GetStockObject(int index) {
  if (index == SYSTEM_FONT || index == DEFAULT_GUI_FONT) return systemFont;
  SetThreadLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

int DeviceGdi::GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  std::lock_guard lock(mutex);
  auto found = objects.find(object);
  if (found == objects.end()) {
    SetThreadLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (const auto* font = std::get_if<LOGFONTW>(&found->second.value)) {
    constexpr int kSize = static_cast<int>(sizeof(LOGFONTW));
    if (buffer == nullptr) return kSize;
    if (size < kSize) return 0;
    std::memcpy(buffer, font, sizeof(LOGFONTW));
    return kSize;
  }
  // An object that is no font must be a bitmap, as the variant has only these two kinds.
  const auto& bitmap = std::get<BitmapResource>(found->second.value);
  constexpr int kSize = static_cast<int>(sizeof(BITMAP));
  if (buffer == nullptr) return kSize;
  if (size < kSize) return 0;
  BITMAP description;
  description.bmWidth = bitmap.width;
  description.bmHeight = bitmap.height;
  // Four bytes to a pixel, so rows need no padding: a width of 10 gives 40 bytes.
  description.bmWidthBytes = bitmap.width * 4;
  description.bmPlanes = 1;
  description.bmBitsPixel = 32;
  std::memcpy(buffer, &description, sizeof(BITMAP));
  return kSize;
}

HFONT DeviceGdi::CreateFontIndirectW(const LOGFONTW* font) {
  if (font == nullptr) {
    SetThreadLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTW copy = *font;
  // A name that fills the whole array would have no end; zeroing the last character of the copy
  // gives it one.
  copy.lfFaceName[LF_FACESIZE - 1] = 0;
  std::lock_guard lock(mutex);
  return static_cast<HFONT>(AddLocked(Object{copy, false}));
}

HBITMAP DeviceGdi::CreateBitmap(const BitmapResource& bitmap) {
  std::lock_guard lock(mutex);
  return static_cast<HBITMAP>(AddLocked(Object{bitmap, false}));
}

BOOL DeviceGdi::DeleteObject(HGDIOBJ object) {
  std::lock_guard lock(mutex);
  auto found = objects.find(object);
  if (found == objects.end()) {
    SetThreadLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Deleting a stock object succeeds but leaves it in place, so systemFont stays valid.
  if (!found->second.stock) objects.erase(found);
  return TRUE;
}

std::optional<LOGFONTW> DeviceGdi::FontOf(HGDIOBJ object) const {
  std::lock_guard lock(mutex);
  auto found = objects.find(object);
  if (found == objects.end()) return std::nullopt;
  const auto* font = std::get_if<LOGFONTW>(&found->second.value);
  return font == nullptr ? std::nullopt : std::optional<LOGFONTW>(*font);
}

std::optional<BitmapResource> DeviceGdi::BitmapOf(HGDIOBJ object) const {
  std::lock_guard lock(mutex);
  auto found = objects.find(object);
  if (found == objects.end()) return std::nullopt;
  const auto* bitmap = std::get_if<BitmapResource>(&found->second.value);
  return bitmap == nullptr ? std::nullopt : std::optional<BitmapResource>(*bitmap);
}

std::size_t DeviceGdi::LiveFontCount() const {
  std::lock_guard lock(mutex);
  std::size_t count = 0;
  for (const auto& [handle, object] : objects) {
    if (!object.stock && std::holds_alternative<LOGFONTW>(object.value)) ++count;
  }
  return count;
}

}  // namespace corv::device
