// ProxyResources: a Resources that forwards every call to an inner one. A test that fails one
// call derives from it and overrides that call alone.
#pragma once

#include "platform/WindowResources.h"

namespace corv::test {

class ProxyResources : public Resources {
 public:
  explicit ProxyResources(Resources& inner) : inner(inner) {}

  BOOL AttachModuleResources(HINSTANCE module, const ModuleResources* resources) override {
    return inner.AttachModuleResources(module, resources);
  }
  int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int maxCount) override {
    return inner.LoadStringW(module, id, buffer, maxCount);
  }
  HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name) override {
    return inner.LoadBitmapW(module, name);
  }
  HMENU LoadMenuW(HINSTANCE module, LPCWSTR name) override { return inner.LoadMenuW(module, name); }
  BOOL DestroyMenu(HMENU menu) override { return inner.DestroyMenu(menu); }
  int GetMenuItemCount(HMENU menu) override { return inner.GetMenuItemCount(menu); }
  UINT GetMenuItemID(HMENU menu, int position) override {
    return inner.GetMenuItemID(menu, position);
  }
  HMENU GetSubMenu(HMENU menu, int position) override { return inner.GetSubMenu(menu, position); }

 protected:
  Resources& inner;
};

}  // namespace corv::test
