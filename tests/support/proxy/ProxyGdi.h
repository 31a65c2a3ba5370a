// ProxyGdi: a Gdi that forwards every call to an inner one. A test that fails one
// call derives from it and overrides that call alone.
#pragma once

#include "platform/WindowGdi.h"

namespace corv::test {

class ProxyGdi : public Gdi {
 public:
  explicit ProxyGdi(Gdi& inner) : inner(inner) {}

  HGDIOBJ GetStockObject(int index) override { return inner.GetStockObject(index); }
  int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) override {
    return inner.GetObjectW(object, size, buffer);
  }
  HFONT CreateFontIndirectW(const LOGFONTW* font) override {
    return inner.CreateFontIndirectW(font);
  }
  BOOL DeleteObject(HGDIOBJ object) override { return inner.DeleteObject(object); }

 protected:
  Gdi& inner;
};

}  // namespace corv::test
