/*
 * Answers resource lookups from tables that modules attach, and gives out menu handles over them.
 * The tables are held by pointer, not copied: the Find methods, the menu handles and LoadStringW
 * with a count of 0 all lead into the module's own data, which must outlive their use. One mutex
 * guards the maps of modules and menus; it covers the lookup, not the later use of what was found.
 * Bitmaps are handed to the GDI as objects of their own.
 */
#include "device/system/window/DeviceResources.h"

#include <algorithm>

#include "device/system/kernel/LastError.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

// Menu handles lie apart from window and GDI handles.
constexpr std::uint64_t kMenuHandleBase = 0x7000'0000;

// The first match wins when an id occurs twice. The pointer leads into the vector and can go bad
// if the vector changes.
template <typename T>
const T* FindById(const std::vector<T>& list, UINT id) {
  auto found = std::find_if(list.begin(), list.end(), [&](const T& item) { return item.id == id; });
  return found == list.end() ? nullptr : &*found;
}

// Only resources named by number exist on the device.
std::optional<UINT> NumberOf(LPCWSTR name) {
  if (name == nullptr || !IS_INTRESOURCE(name)) return std::nullopt;
  return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
}

}  // namespace

DeviceResources::DeviceResources(DeviceGdi& gdi) : gdi(gdi) {}

BOOL DeviceResources::AttachModuleResources(HINSTANCE module, const ModuleResources* resources) {
  if (module == nullptr) {
    SetThreadLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(mutex);
  // Null resources detach the module, which succeeds even if none were attached; attaching again
  // replaces the earlier table.
  if (resources == nullptr) {
    modules.erase(module);
  } else {
    modules[module] = resources;
  }
  return TRUE;
}

const ModuleResources* DeviceResources::ModuleLocked(HINSTANCE module) const {
  auto found = modules.find(module);
  return found == modules.end() ? nullptr : found->second;
}

// An unattached module, a name that is no number and an unknown id all give null without setting
// an error.
const DialogResource* DeviceResources::FindDialog(HINSTANCE module, LPCWSTR name) const {
  std::optional<UINT> id = NumberOf(name);
  std::lock_guard lock(mutex);
  const ModuleResources* resources = ModuleLocked(module);
  return resources == nullptr || !id ? nullptr : FindById(resources->dialogs, *id);
}

const MenuResource* DeviceResources::FindMenu(HINSTANCE module, UINT id) const {
  std::lock_guard lock(mutex);
  const ModuleResources* resources = ModuleLocked(module);
  return resources == nullptr ? nullptr : FindById(resources->menus, id);
}

const StringResource* DeviceResources::FindString(HINSTANCE module, UINT id) const {
  std::lock_guard lock(mutex);
  const ModuleResources* resources = ModuleLocked(module);
  return resources == nullptr ? nullptr : FindById(resources->strings, id);
}

const BitmapResource* DeviceResources::FindBitmap(HINSTANCE module, LPCWSTR name) const {
  std::optional<UINT> id = NumberOf(name);
  std::lock_guard lock(mutex);
  const ModuleResources* resources = ModuleLocked(module);
  return resources == nullptr || !id ? nullptr : FindById(resources->bitmaps, *id);
}

int DeviceResources::LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int maxCount) {
  const StringResource* string = FindString(module, id);
  if (string == nullptr || buffer == nullptr || maxCount < 0) {
    SetThreadLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    if (buffer != nullptr && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  if (maxCount == 0) {
    // The caller gets a pointer to the string itself, which is not NUL-terminated on
    // the platform; here it happens to be.
    *reinterpret_cast<LPCWSTR*>(buffer) = string->text.c_str();
    return static_cast<int>(string->text.size());
  }
  return static_cast<int>(CopyTruncated(string->text, buffer, static_cast<std::size_t>(maxCount)));
}

HBITMAP DeviceResources::LoadBitmapW(HINSTANCE module, LPCWSTR name) {
  const BitmapResource* bitmap = FindBitmap(module, name);
  if (bitmap == nullptr) {
    SetThreadLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return gdi.CreateBitmap(*bitmap);
}

HMENU DeviceResources::AddMenuLocked(const std::vector<MenuItemResource>* items, HMENU parent) {
  // The first handle is 0x70000010, and numbers are not used again, so a destroyed menu's handle
  // stays unknown.
  auto handle = reinterpret_cast<HMENU>(kMenuHandleBase + (++lastMenu << 4));
  menus.emplace(handle, MenuObject{items, parent, {}});
  return handle;
}

HMENU DeviceResources::LoadMenuW(HINSTANCE module, LPCWSTR name) {
  std::optional<UINT> id = NumberOf(name);
  const MenuResource* menu = id ? FindMenu(module, *id) : nullptr;
  if (menu == nullptr) {
    SetThreadLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // Taken only now, because FindMenu locks the same mutex itself. Each load makes a new handle,
  // even for a menu loaded before.
  std::lock_guard lock(mutex);
  return AddMenuLocked(&menu->items, nullptr);
}

BOOL DeviceResources::DestroyMenu(HMENU menu) {
  std::lock_guard lock(mutex);
  auto found = menus.find(menu);
  if (found == menus.end()) {
    SetThreadLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A menu goes with every pop-up in it, and leaves the menu it is in.
  if (auto parent = menus.find(found->second.parent); parent != menus.end()) {
    // Without this, GetSubMenu would go on giving the destroyed handle for that position. A menu
    // from LoadMenuW has a null parent, which is not in the map, and skips this step.
    std::erase_if(parent->second.popups, [&](const auto& entry) { return entry.second == menu; });
  }
  std::vector<HMENU> doomed{menu};
  while (!doomed.empty()) {
    HMENU next = doomed.back();
    doomed.pop_back();
    auto object = menus.find(next);
    // The pop-ups are noted before the erase, which destroys their list. Only those opened through
    // GetSubMenu have handles to remove.
    for (const auto& [position, popup] : object->second.popups) doomed.push_back(popup);
    menus.erase(object);
  }
  return TRUE;
}

// The caller must hold the mutex. A negative position is refused before the cast, which would turn
// it into a huge index.
const MenuItemResource* DeviceResources::ItemLocked(HMENU menu, int position) const {
  auto found = menus.find(menu);
  if (found == menus.end() || position < 0 ||
      static_cast<std::size_t>(position) >= found->second.items->size()) {
    return nullptr;
  }
  return &(*found->second.items)[static_cast<std::size_t>(position)];
}

int DeviceResources::GetMenuItemCount(HMENU menu) {
  std::lock_guard lock(mutex);
  auto found = menus.find(menu);
  if (found == menus.end()) {
    SetThreadLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return static_cast<int>(found->second.items->size());
}

UINT DeviceResources::GetMenuItemID(HMENU menu, int position) {
  std::lock_guard lock(mutex);
  const MenuItemResource* item = ItemLocked(menu, position);
  // An item that opens a pop-up has no command to give; it yields 0xFFFFFFFF, as do an unknown
  // menu and a position out of range.
  if (item == nullptr || !item->popup.empty()) return static_cast<UINT>(-1);
  return item->command;
}

HMENU DeviceResources::GetSubMenu(HMENU menu, int position) {
  std::lock_guard lock(mutex);
  const MenuItemResource* item = ItemLocked(menu, position);
  if (item == nullptr || item->popup.empty()) return nullptr;
  // Pop-up handles are made on first request and kept by position, so asking twice gives the same
  // handle. The at calls cannot fail, as ItemLocked has found the menu under the same lock.
  auto known = menus.at(menu).popups.find(position);
  if (known != menus.at(menu).popups.end()) return known->second;
  HMENU popup = AddMenuLocked(&item->popup, menu);
  menus.at(menu).popups.emplace(position, popup);
  return popup;
}

}  // namespace corv::device
