// The owner of a GDI object that the program created (a font, a bitmap): deleted
// with DeleteObject through the GDI that made it.
#pragma once

#include "base/UniqueResource.h"
#include "platform/WindowGdi.h"

namespace corv {

template <typename T>
struct GdiObjectTraits {
  using Handle = T;
  Gdi* gdi = nullptr;
  static T Invalid() { return nullptr; }
  static bool IsValid(T object) { return object != nullptr; }
  void Close(T object) const { gdi->DeleteObject(object); }
};
template <typename T>
using GdiObject = UniqueResource<GdiObjectTraits<T>>;

}  // namespace corv
