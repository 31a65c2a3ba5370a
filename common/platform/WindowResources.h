// The resource contract: what a program declares as its resources (dialog templates,
// menus, its string table and bitmaps, each known by number) and the platform's calls
// that load them from a module. A program declares all of its resources in one
// ModuleResources and hands it to the window system once, at start, under its module
// handle (ThisModule()); from then on LoadStringW, LoadBitmapW, LoadMenuW,
// DialogBoxParamW and SHCreateMenuBar find them through that handle, as the phone
// finds the resources linked into a module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WindowTypes.h"

// The last error of a resource that a module does not have.
inline constexpr LONG ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

namespace corv {

// A control of a dialog template. Position and size are in dialog units; the style
// is the class's own (WS_CHILD | WS_VISIBLE are added, as the resource compiler
// does). A static picture (SS_BITMAP) names its bitmap by image.
struct DialogItemResource {
  WORD id = 0;
  std::u16string className{};
  std::u16string text{};
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  WORD image = 0;
};

// A dialog template: caption, size and position in dialog units, style, the font
// (used with DS_SETFONT) and the controls in child order.
struct DialogResource {
  WORD id = 0;
  std::u16string caption{};
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  std::u16string fontFace{};
  WORD pointSize = 0;
  std::vector<DialogItemResource> items{};
};

// A menu item: a command (command not 0) or a pop-up with items of its own. "&&"
// shows one ampersand; a single "&" marks the next letter and is not shown.
struct MenuItemResource {
  std::u16string text{};
  WORD command = 0;
  std::vector<MenuItemResource> popup{};
};

// A menu; a soft-key bar made from it shows its first two items on the soft keys.
struct MenuResource {
  WORD id = 0;
  std::vector<MenuItemResource> items{};
};

struct StringResource {
  WORD id = 0;
  std::u16string text{};
};

// A bitmap as pixel data: width x height pixels, rows from the top, each pixel
// 0xAARRGGBB.
struct BitmapResource {
  WORD id = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels{};
};

// Every resource of one module.
struct ModuleResources {
  std::vector<DialogResource> dialogs{};
  std::vector<MenuResource> menus{};
  std::vector<StringResource> strings{};
  std::vector<BitmapResource> bitmaps{};
};

class Resources {
 public:
  virtual ~Resources() = default;

  // Hands the module's resources to the window system; they must outlive every use
  // (a program's resources are static). Null takes them back. FALSE for a null module.
  virtual BOOL AttachModuleResources(HINSTANCE module, const ModuleResources* resources) = 0;

  // Copies string id into a buffer of maxCount characters, cut to fit, with its NUL;
  // gives the characters copied without the NUL, 0 when there is no such string.
  // With maxCount 0, buffer receives a read-only pointer to the string itself.
  virtual int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int maxCount) = 0;
  // A new bitmap object of the module's bitmap (a number); the caller deletes it.
  virtual HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name) = 0;
  // A new menu object of the module's menu (a number); the caller destroys it.
  virtual HMENU LoadMenuW(HINSTANCE module, LPCWSTR name) = 0;
  virtual BOOL DestroyMenu(HMENU menu) = 0;
  // A menu's items: their count, a command item's command (-1 for a pop-up), a
  // pop-up item's menu (owned by the menu it is in).
  virtual int GetMenuItemCount(HMENU menu) = 0;
  virtual UINT GetMenuItemID(HMENU menu, int position) = 0;
  virtual HMENU GetSubMenu(HMENU menu, int position) = 0;
};

}  // namespace corv
