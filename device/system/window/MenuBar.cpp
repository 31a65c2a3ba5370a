/*
 * Turns key presses on the soft-key bar into menu moves and into messages posted to the bar's
 * owner. A soft key and the choosing keys of a pop-up both end in Choose, which either adds a
 * level to the open menus or closes them all and posts the command. PressBack leaves the menus
 * alone and decides from the flags that Handle has recorded for the Back key.
 */
#include "device/system/window/MenuBar.h"

#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/window/DeviceWindowManager.h"
#include "platform/WindowShell.h"

namespace corv::device {

std::u16string MenuLabel(std::u16string_view text) {
  std::u16string label;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == u'&') {
      // The second of a pair is skipped as well, so "R&&D" gives "R&D" and "&File" gives "File";
      // the bounds test lets a lone "&" at the end drop out.
      if (at + 1 < text.size() && text[at + 1] == u'&') {
        label.push_back(u'&');
        ++at;
      }
      continue;
    }
    label.push_back(text[at]);
  }
  return label;
}

MenuBar::MenuBar(WindowServices& services, HWND window, std::vector<MenuItemResource> items)
    : services(services), window(window), items(std::move(items)) {}

LRESULT MenuBar::Handle(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == SHCMBM_OVERRIDEKEY) {
    WORD mask = LOWORD(static_cast<std::uintptr_t>(lParam));
    WORD value = HIWORD(static_cast<std::uintptr_t>(lParam));
    WORD& flags = overrides[static_cast<UINT>(wParam)];
    // Only the bits in mask change: flags 3 with mask 1 and value 0 become 2. A key seen for the
    // first time starts from 0.
    flags = static_cast<WORD>((flags & ~mask) | (value & mask));
    return TRUE;
  }
  return services.windows.DefWindowProcW(window, message, wParam, lParam);
}

std::u16string MenuBar::SoftKeyLabel(std::size_t index) const {
  return index < items.size() ? MenuLabel(items[index].text) : std::u16string();
}

void MenuBar::PressSoftKey(std::size_t index) {
  if (index >= items.size()) return;
  Choose(items[index]);
}

void MenuBar::PressBack() {
  WORD flags = 0;
  if (auto found = overrides.find(VK_TBACK); found != overrides.end()) flags = found->second;
  // The two flags act separately: with SHMBOF_NOTIFY alone the owner is posted both messages,
  // WM_HOTKEY first.
  if ((flags & SHMBOF_NOTIFY) != 0) PostToOwner(WM_HOTKEY, 0, MAKELPARAM(0, VK_TBACK));
  if ((flags & SHMBOF_NODEFAULT) == 0) PostToOwner(WM_COMMAND, IDCANCEL, 0);
}

void MenuBar::PopupKey(const KeyPress& key) {
  // Needs an open menu, since back() of an empty list is undefined.
  OpenMenu& menu = open.back();
  std::size_t count = menu.items->size();
  switch (key.key) {
    case PhoneKey::Up:
      // The count is added before the 1 is taken off because the selection is unsigned: with three
      // items, up from 0 gives (0 + 3 - 1) % 3 = 2.
      if (count > 0) menu.selection = (menu.selection + count - 1) % count;
      return;
    case PhoneKey::Down:
      if (count > 0) menu.selection = (menu.selection + 1) % count;
      return;
    case PhoneKey::Action:
      if (menu.selection < count) Choose((*menu.items)[menu.selection]);
      return;
    case PhoneKey::Right:
      if (menu.selection < count && !(*menu.items)[menu.selection].popup.empty()) {
        Choose((*menu.items)[menu.selection]);
      }
      return;
    case PhoneKey::Left:
    case PhoneKey::Back:
      open.pop_back();
      return;
    case PhoneKey::Soft1:
    case PhoneKey::Soft2:
      open.clear();
      return;
    case PhoneKey::Text: {
      // The phone numbers a menu's items from 1.
      if (key.text.empty() || key.text[0] < u'1' || key.text[0] > u'9') return;
      std::size_t chosen = static_cast<std::size_t>(key.text[0] - u'1');
      if (chosen < count) {
        menu.selection = chosen;
        // Choose may grow or clear the open menus and so leave the menu reference dangling; the
        // highlight is set before the call and nothing reads menu after it.
        Choose((*menu.items)[chosen]);
      }
      return;
    }
  }
}

void MenuBar::Choose(const MenuItemResource& item) {
  if (!item.popup.empty()) {
    // Points into the bar's own items, which stay unchanged after construction, so the pointer
    // holds while the menu is open.
    open.push_back(OpenMenu{&item.popup, 0});
    return;
  }
  open.clear();
  if (item.command != 0) PostToOwner(WM_COMMAND, MAKEWPARAM(item.command, 0), 0);
}

void MenuBar::PostToOwner(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND owner = services.windows.GetWindow(window, GW_OWNER);
  if (owner != nullptr) services.queues.PostMessageW(owner, message, wParam, lParam);
}

}  // namespace corv::device
