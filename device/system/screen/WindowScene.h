// What the screen shows of a window, as plain data: read from the window system on
// the window's thread (SceneCapture), drawn anywhere afterwards (ScreenPainter). The
// painter knows nothing of the window tree and the window tree nothing of drawing.
// Every rectangle is in screen pixels.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/WindowGdi.h"
#include "platform/WindowResources.h"
#include "platform/WindowTypes.h"

namespace corv::device {

enum class ControlKind {
  // A static text, left, centred or right-aligned by its style.
  Label,
  // A static picture (SS_BITMAP), centred in its rectangle with SS_CENTERIMAGE.
  Picture,
  // An edit field, single-line or multi-line.
  Field,
  // A list box joined to an up-down control: the selected item between arrows.
  Spinner,
  // A list box on its own: its items, the selected one marked.
  List,
  CheckBox,
  PushButton,
  // A date-time picker: its text in its format.
  DateTime,
  // What draws nothing of its own: the arrows of an up-down control are its
  // spinner's, and windows of a program's own class are left blank.
  Blank,
};

// A multi-line field's text, which scrolls by lines within its field.
struct FieldLines {
  // Where the text is set, inside the frame, left of the scroll bar when there is one.
  RECT area;
  // The first line shown, how many lines the field shows and how many the text has.
  int first = 0;
  int shown = 0;
  int count = 0;
  bool scrolls = false;
};

struct ControlScene {
  ControlKind kind = ControlKind::Blank;
  RECT rect;
  DWORD style = 0;
  std::u16string text;
  LOGFONTW font;
  bool focused = false;
  bool disabled = false;
  bool checked = false;
  // A field's selection, the caret standing at its end; a date-time picker's field
  // being edited.
  std::size_t selectionStart = 0;
  std::size_t selectionEnd = 0;
  // A multi-line field's lines; none for other controls.
  std::optional<FieldLines> lines;
  // A list's items and selected item (-1 for none).
  std::vector<std::u16string> items;
  int selection = -1;
  std::optional<BitmapResource> bitmap;
};

// An open pop-up menu of the soft-key bar.
struct MenuScene {
  std::vector<std::u16string> labels;
  // Which items open a further menu.
  std::vector<bool> opensMenu;
  std::size_t selection = 0;
  // The soft key whose menu it is (or, nested, whose menu it came from): 0 left, 1
  // right.
  std::size_t softKey = 1;
};

struct WindowScene {
  std::u16string title;
  RECT rect;
  // The client area, without the scroll bar.
  RECT client;
  bool verticalScroll = false;
  // How far the controls are scrolled up, and how tall they stand in all.
  LONG scrolled = 0;
  LONG contentHeight = 0;
  // Children in child order, hidden ones left out.
  std::vector<ControlScene> controls;
  // The MB_ICON* kind of a message box; 0 for other windows and boxes without one.
  UINT messageBoxIcon = 0;
  bool hasSoftKeyBar = false;
  std::array<std::u16string, 2> softKeys;
  // Open pop-up menus, outermost first.
  std::vector<MenuScene> menus;
};

// The screen: the windows shown, bottom first; the title bar and the soft-key bar
// are the topmost window's.
struct ScreenScene {
  std::vector<WindowScene> windows;
};

}  // namespace corv::device
