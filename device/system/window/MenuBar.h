// MenuBar: the behaviour of the soft-key bar ("menu_worker"), a window owned by the
// window it serves. Its menu's first item is the left soft key and its second the
// right one; a command item posts WM_COMMAND to the owner, a pop-up item opens its
// menu, in which up and down move, the action key (or the item's digit) chooses,
// and Back or a soft key closes. The Back key posts WM_COMMAND IDCANCEL to the
// owner unless SHCMBM_OVERRIDEKEY took that away, and with SHMBOF_NOTIFY posts the
// owner WM_HOTKEY instead.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "device/system/window/PhoneKey.h"
#include "device/system/window/WindowBehaviour.h"
#include "device/system/window/WindowServices.h"
#include "platform/WindowResources.h"

namespace corv::device {

// What a new "menu_worker" window gets in lpCreateParams.
struct MenuBarCreation {
  std::vector<MenuItemResource> items;
};

// A menu item's text as the phone shows it: "&&" is one ampersand, and a single "&"
// that marks a letter is left out.
std::u16string MenuLabel(std::u16string_view text);

class MenuBar final : public WindowBehaviour {
 public:
  MenuBar(WindowServices& services, HWND window, std::vector<MenuItemResource> items);

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // The menu's items: the first is the left soft key, the second the right one.
  const std::vector<MenuItemResource>& Items() const { return items; }
  // The label of soft key 0 (left) or 1 (right); empty when the menu has no such item.
  std::u16string SoftKeyLabel(std::size_t index) const;
  bool PopupOpen() const { return !open.empty(); }
  void PressSoftKey(std::size_t index);
  void PressBack();
  // A key while a pop-up menu is open.
  void PopupKey(const KeyPress& key);

  // The open pop-up menus, outermost first, each with its highlighted item.
  struct OpenMenu {
    const std::vector<MenuItemResource>* items = nullptr;
    std::size_t selection = 0;
  };
  const std::vector<OpenMenu>& OpenMenus() const { return open; }

 private:
  void Choose(const MenuItemResource& item);
  void PostToOwner(UINT message, WPARAM wParam, LPARAM lParam);

  WindowServices& services;
  HWND window;
  std::vector<MenuItemResource> items;
  // SHMBOF_ flags set for a key by SHCMBM_OVERRIDEKEY.
  std::map<UINT, WORD> overrides;
  std::vector<OpenMenu> open;
};

}  // namespace corv::device
