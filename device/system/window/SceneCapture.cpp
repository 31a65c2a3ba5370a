/*
 * Builds a picture-ready description of one top-level window from the live state of the window
 * system. CaptureWindow takes a snapshot of the window, then walks its children in order, filling
 * in what all controls share before CaptureKind adds what depends on the control's behaviour. The
 * soft-key bar is a separate window, looked up last, and its open pop-ups are copied by
 * CaptureMenus. Children without a record and hidden ones leave no control in the scene, though a
 * hidden one still counts towards the content height.
 */
#include "device/system/window/SceneCapture.h"

#include <algorithm>

#include "device/system/screen/TextMeasure.h"
#include "device/system/window/DeviceGdi.h"
#include "device/system/window/DevicePhoneShell.h"
#include "device/system/window/DeviceWindowManager.h"
#include "device/system/window/DialogWindow.h"
#include "device/system/window/MenuBar.h"
#include "device/system/window/WindowServices.h"
#include "device/system/window/controls/ButtonControl.h"
#include "device/system/window/controls/DateTimePicker.h"
#include "device/system/window/controls/EditControl.h"
#include "device/system/window/controls/ListBoxControl.h"
#include "device/system/window/controls/StaticControl.h"
#include "device/system/window/controls/UpDownControl.h"
#include "platform/WindowDialogs.h"

namespace corv::device {
namespace {

// Call this once rect and text are filled in: a multiline field's area is offset from rect, and a
// list replaces the text. A control with no behaviour, or one not tested for here, keeps the
// scene's default kind.
void CaptureKind(WindowServices& services, const WindowRecord& record, ControlScene& control) {
  const std::shared_ptr<WindowBehaviour>& behaviour = record.behaviour;
  if (auto picture = std::dynamic_pointer_cast<StaticControl>(behaviour)) {
    if ((record.style & SS_TYPEMASK) == SS_BITMAP) {
      control.kind = ControlKind::Picture;
      control.bitmap = services.gdi.BitmapOf(picture->Image());
    } else {
      control.kind = ControlKind::Label;
    }
  } else if (auto field = std::dynamic_pointer_cast<EditControl>(behaviour)) {
    control.kind = ControlKind::Field;
    control.selectionStart = field->SelectionStart();
    control.selectionEnd = field->SelectionEnd();
    if ((record.style & ES_MULTILINE) != 0) {
      EditControl::TextLines lines = field->Lines();
      RECT area = field->TextArea(lines.scrolls);
      // A control's client area starts at its window's top left.
      area = RECT{control.rect.left + area.left, control.rect.top + area.top,
                  control.rect.left + area.right, control.rect.top + area.bottom};
      control.lines = FieldLines{area, lines.first, lines.shown, lines.count, lines.scrolls};
    }
  } else if (auto list = std::dynamic_pointer_cast<ListBoxControl>(behaviour)) {
    control.items = list->ItemTexts();
    control.selection = list->Selection();
    // A list box joined to an up-down control is shown as one spinner, so the style alone cannot
    // tell the two apart.
    control.kind = UpDownControl::JoinedTo(services, record.handle) != nullptr
                       ? ControlKind::Spinner
                       : ControlKind::List;
    control.text = list->ShownText().value_or(u"");
  } else if (std::dynamic_pointer_cast<ButtonControl>(behaviour) != nullptr) {
    DWORD type = record.style & BS_TYPEMASK;
    // The mask strips the other style bits before the comparison; button types other than these
    // two count as push buttons.
    control.kind = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX ? ControlKind::CheckBox
                                                                  : ControlKind::PushButton;
  } else if (auto picker = std::dynamic_pointer_cast<DateTimePicker>(behaviour)) {
    control.kind = ControlKind::DateTime;
    FieldSpan active = picker->ActiveField();
    control.selectionStart = active.start;
    control.selectionEnd = active.end;
  }
}

std::vector<MenuScene> CaptureMenus(const MenuBar& bar) {
  std::vector<MenuScene> menus;
  // The right soft key is assumed until the outermost menu proves to belong to the left one.
  std::size_t softKey = 1;
  const std::vector<MenuItemResource>& softKeys = bar.Items();
  for (const MenuBar::OpenMenu& open : bar.OpenMenus()) {
    // Compared by address, which works because an open menu points at the popup list inside the
    // bar's own item. Only the outermost menu is tested; the nested ones keep the soft key found
    // for it.
    if (menus.empty() && !softKeys.empty() && open.items == &softKeys[0].popup) softKey = 0;
    MenuScene menu;
    menu.selection = open.selection;
    menu.softKey = softKey;
    for (const MenuItemResource& item : *open.items) {
      menu.labels.push_back(MenuLabel(item.text));
      menu.opensMenu.push_back(!item.popup.empty());
    }
    menus.push_back(std::move(menu));
  }
  return menus;
}

}  // namespace

std::optional<WindowScene> CaptureWindow(WindowServices& services, HWND topLevel) {
  DeviceWindowManager& windows = services.windows;
  std::optional<WindowRecord> top = windows.Snapshot(topLevel);
  if (!top) return std::nullopt;
  WindowScene scene;
  scene.title = top->text;
  scene.rect = top->rect;
  RECT client;
  windows.GetClientRect(topLevel, &client);
  POINT origin{0, 0};
  windows.ClientToScreen(topLevel, &origin);
  // The client rectangle starts at 0,0, so its right and bottom are its width and height: 240 by
  // 268 with the origin at 0,26 gives 0,26,240,294 on the screen.
  scene.client = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  scene.verticalScroll = (top->style & WS_VSCROLL) != 0;
  if (auto dialog = windows.BehaviourAs<DialogWindow>(topLevel)) {
    scene.scrolled = dialog->scrolled;
    scene.messageBoxIcon = dialog->messageBoxIcon;
  }
  HWND focus = windows.FocusOfThreadOf(topLevel);
  LONG lowest = 0;
  for (HWND child : top->children) {
    std::optional<WindowRecord> record = windows.Snapshot(child);
    // The list of children comes from the earlier snapshot, so a child without a record now is
    // passed over.
    if (!record) continue;
    // Measured before the visibility test, so that hidden controls count too. This takes the
    // record's own rectangle, while the scene's control gets the screen rectangle from
    // GetWindowRect.
    lowest = std::max(lowest, record->rect.bottom);
    if ((record->style & WS_VISIBLE) == 0) continue;
    ControlScene control;
    windows.GetWindowRect(child, &control.rect);
    control.style = record->style;
    control.text = record->text;
    // A control whose font handle yields no font is drawn in the system font.
    control.font = services.gdi.FontOf(record->font).value_or(SystemFont());
    control.focused = child == focus;
    control.disabled = (record->style & WS_DISABLED) != 0;
    control.checked = record->behaviour != nullptr && record->behaviour->Checked();
    CaptureKind(services, *record, control);
    scene.controls.push_back(std::move(control));
  }
  // Scrolling moves the controls up, so the distance is added back to keep the height the same at
  // any position: a lowest edge of 180 after scrolling by 40 gives 220.
  scene.contentHeight = lowest + scene.scrolled;
  HWND barWindow = services.shell.SHFindMenuBar(topLevel);
  // A hidden bar is treated like a missing one: neither its labels nor its open menus enter the
  // scene.
  if (auto bar = windows.BehaviourAs<MenuBar>(barWindow);
      bar != nullptr && windows.IsWindowVisible(barWindow)) {
    scene.hasSoftKeyBar = true;
    scene.softKeys = {bar->SoftKeyLabel(0), bar->SoftKeyLabel(1)};
    scene.menus = CaptureMenus(*bar);
  }
  return scene;
}

}  // namespace corv::device
