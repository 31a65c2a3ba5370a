// DeviceResources: the resources each module of the process handed over, by module
// handle, and the menu objects loaded from them. Thread-safe; the resources
// themselves are the module's and are only read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "device/system/window/DeviceGdi.h"
#include "platform/WindowResources.h"

namespace corv::device {

class DeviceResources final : public Resources {
 public:
  explicit DeviceResources(DeviceGdi& gdi);

  BOOL AttachModuleResources(HINSTANCE module, const ModuleResources* resources) override;
  int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int maxCount) override;
  HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name) override;
  HMENU LoadMenuW(HINSTANCE module, LPCWSTR name) override;
  BOOL DestroyMenu(HMENU menu) override;
  int GetMenuItemCount(HMENU menu) override;
  UINT GetMenuItemID(HMENU menu, int position) override;
  HMENU GetSubMenu(HMENU menu, int position) override;

  // The module's resource of that number (a MAKEINTRESOURCEW name); null when the
  // module has none.
  const DialogResource* FindDialog(HINSTANCE module, LPCWSTR name) const;
  const MenuResource* FindMenu(HINSTANCE module, UINT id) const;
  const StringResource* FindString(HINSTANCE module, UINT id) const;
  const BitmapResource* FindBitmap(HINSTANCE module, LPCWSTR name) const;

 private:
  const ModuleResources* ModuleLocked(HINSTANCE module) const;
  // A menu object: the items of a menu or of one of its pop-ups, with the handles of
  // its pop-ups made when first asked for.
  struct MenuObject {
    const std::vector<MenuItemResource>* items = nullptr;
    HMENU parent = nullptr;
    std::map<int, HMENU> popups;
  };
  HMENU AddMenuLocked(const std::vector<MenuItemResource>* items, HMENU parent);
  const MenuItemResource* ItemLocked(HMENU menu, int position) const;

  DeviceGdi& gdi;
  mutable std::mutex mutex;
  std::map<HINSTANCE, const ModuleResources*> modules;
  std::uint64_t lastMenu = 0;
  std::map<HMENU, MenuObject> menus;
};

}  // namespace corv::device
