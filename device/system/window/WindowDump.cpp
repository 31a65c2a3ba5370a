/*
 * Writes one top-level window as text: its title line, a line for each child, then the open menus
 * and the soft-key labels of its menu bar. The window and its children are read as separate record
 * copies, not as one picture under a single lock, so running on the window's own thread is what
 * keeps them in step. A window or child that no longer exists adds no text.
 */
#include "device/system/window/WindowDump.h"

#include <nlohmann/json.hpp>

#include "device/system/window/DeviceGdi.h"
#include "device/system/window/DevicePhoneShell.h"
#include "device/system/window/DeviceWindowManager.h"
#include "device/system/window/MenuBar.h"
#include "text/Utf.h"

namespace corv::device {
namespace {

// Non-ASCII characters stay as they are, and invalid UTF-8 is replaced instead of making the JSON
// library throw. The text say "hi" comes out as "say \"hi\"".
std::string Quoted(std::u16string_view text) {
  return nlohmann::json(ToUtf8(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ChildLine(WindowServices& services, HWND child, HWND focus) {
  DeviceWindowManager& windows = services.windows;
  std::optional<WindowRecord> record = windows.Snapshot(child);
  // The child may have gone since its parent's record was copied; it then leaves no line.
  if (!record) return {};
  RECT rect;
  windows.GetWindowRect(child, &rect);
  std::u16string text = record->text;
  if (record->behaviour != nullptr) {
    text = record->behaviour->ShownText().value_or(text);
  }
  // The identifier is cut to 16 bits, so -1 is written as 65535. Position and size come from the
  // screen rectangle: left 10 and right 60 give an x of 10 and a width of 50.
  std::string line =
      std::to_string(static_cast<WORD>(record->id)) + " " + ToUtf8(record->className) + " " +
      Quoted(text) + " " + std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
      std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
  std::optional<LOGFONTW> font = services.gdi.FontOf(record->font);
  if (font && font->lfWeight >= FW_BOLD) line += " bold";
  // The two lowest bits hold the pitch and the higher ones the font family, so the family has to
  // be masked off before comparing.
  if (font && (font->lfPitchAndFamily & 0x3) == FIXED_PITCH) line += " fixed";
  if ((record->style & WS_VISIBLE) == 0) line += " hidden";
  if ((record->style & WS_DISABLED) != 0) line += " disabled";
  if (child == focus) line += " focused";
  if (record->behaviour != nullptr && record->behaviour->Checked()) line += " checked";
  return line + "\n";
}

// An open pop-up menu: its items' labels and the highlighted one, numbered from 1
// as the phone numbers them.
std::string MenuLine(const MenuBar::OpenMenu& open) {
  std::string line = "menu";
  for (const MenuItemResource& item : *open.items) line += " " + Quoted(MenuLabel(item.text));
  // The selection counts from 0, so the first item is written as selected=1.
  return line + " selected=" + std::to_string(open.selection + 1) + "\n";
}

}  // namespace

std::string DumpWindow(WindowServices& services, HWND topLevel) {
  DeviceWindowManager& windows = services.windows;
  std::optional<WindowRecord> record = windows.Snapshot(topLevel);
  // WindowSystem::Dump takes this empty text to mean that there is no such window.
  if (!record) return {};
  std::string dump =
      "window " + Quoted(record->text) + " class=" + ToUtf8(record->className) + "\n";
  HWND focus = windows.FocusOfThreadOf(topLevel);
  for (HWND child : record->children) dump += ChildLine(services, child, focus);
  std::u16string left;
  std::u16string right;
  // Without a menu bar both labels stay empty, and the softkeys line is still written.
  if (auto bar = windows.BehaviourAs<MenuBar>(services.shell.SHFindMenuBar(topLevel))) {
    left = bar->SoftKeyLabel(0);
    right = bar->SoftKeyLabel(1);
    for (const MenuBar::OpenMenu& open : bar->OpenMenus()) dump += MenuLine(open);
  }
  return dump + "softkeys " + Quoted(left) + " " + Quoted(right) + "\n";
}

}  // namespace corv::device
