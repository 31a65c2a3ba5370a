// DeviceGdi: the process's fonts and bitmaps as GDI objects, by handle. Stock objects
// (the system font, "Segoe" 9 pt) live as long as the window system; every other
// object lives until DeleteObject, and the count of live fonts tells a test whether
// a program released its own. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <variant>

#include "device/system/Export.h"
#include "platform/WindowGdi.h"
#include "platform/WindowResources.h"

namespace corv::device {

class CORV_SYSTEM_API DeviceGdi final : public Gdi {
 public:
  DeviceGdi();

  HGDIOBJ GetStockObject(int index) override;
  int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) override;
  HFONT CreateFontIndirectW(const LOGFONTW* font) override;
  BOOL DeleteObject(HGDIOBJ object) override;

  // A new bitmap object holding a copy of the resource's pixels.
  HBITMAP CreateBitmap(const BitmapResource& bitmap);
  // The description of a font object; none for any other handle.
  std::optional<LOGFONTW> FontOf(HGDIOBJ object) const;
  // The pixels of a bitmap object; none for any other handle.
  std::optional<BitmapResource> BitmapOf(HGDIOBJ object) const;
  // Fonts created and not yet deleted, stock fonts left out.
  std::size_t LiveFontCount() const;

 private:
  struct Object {
    std::variant<LOGFONTW, BitmapResource> value;
    bool stock = false;
  };
  HGDIOBJ AddLocked(Object object);

  mutable std::mutex mutex;
  std::uint64_t lastIndex = 0;
  std::map<HGDIOBJ, Object> objects;
  HGDIOBJ systemFont = nullptr;
};

}  // namespace corv::device
