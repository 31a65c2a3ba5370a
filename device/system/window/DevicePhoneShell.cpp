/*
 * Builds the shell's calls out of the window, dialog, resource and queue services it is given and
 * keeps no state of its own. A soft-key bar is a pop-up window owned by its dialog, which is how
 * SHFindMenuBar finds it again. MessageBoxW joins the parts: it makes a dialog and its text, sends
 * WM_INITDIALOG, on which the dialog's procedure adds the bar, and then runs the dialog until a
 * WM_COMMAND ends it with an answer.
 */
#include "device/system/window/DevicePhoneShell.h"

#include <algorithm>

#include "device/system/files/Journal.h"
#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/kernel/LastError.h"
#include "device/system/screen/Screen.h"
#include "device/system/screen/TextMeasure.h"
#include "device/system/window/DeviceDialogManager.h"
#include "device/system/window/DeviceGdi.h"
#include "device/system/window/DeviceResources.h"
#include "device/system/window/DeviceWindowManager.h"
#include "device/system/window/MenuBar.h"
#include "device/system/window/controls/EditControl.h"
#include "platform/WindowDialogs.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

constexpr const char16_t* kMenuBarClass = u"menu_worker";
// The message box's text control.
constexpr WORD kMessageTextId = 0xFFFF;

// The answers of a message box on its soft keys, and the one Back gives.
struct Answers {
  std::vector<MenuItemResource> softKeys;
  int back = IDCANCEL;
};

// Only the type bits count, and a type not listed gets the single OK. No set puts more than two
// entries on the bar, so a third answer goes into a pop-up (Abort and Ignore under Menu) or is
// left to Back (the Cancel of Yes/No/Cancel).
Answers AnswersOf(UINT type) {
  auto item = [](const char16_t* text, int answer) {
    return MenuItemResource{text, static_cast<WORD>(answer), {}};
  };
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{item(u"OK", IDOK), item(u"Cancel", IDCANCEL)}, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {{item(u"Retry", IDRETRY),
               MenuItemResource{u"Menu", 0, {item(u"Abort", IDABORT), item(u"Ignore", IDIGNORE)}}},
              IDABORT};
    case MB_YESNOCANCEL:
      return {{item(u"Yes", IDYES), item(u"No", IDNO)}, IDCANCEL};
    case MB_YESNO:
      // Back answers the safe way: No.
      return {{item(u"Yes", IDYES), item(u"No", IDNO)}, IDNO};
    case MB_RETRYCANCEL:
      return {{item(u"Retry", IDRETRY), item(u"Cancel", IDCANCEL)}, IDCANCEL};
    default:
      return {{item(u"OK", IDOK)}, IDOK};
  }
}

// How the journal names an answer.
const char* AnswerName(int answer) {
  switch (answer) {
    case IDOK:
      return "ok";
    case IDCANCEL:
      return "cancel";
    case IDABORT:
      return "abort";
    case IDRETRY:
      return "retry";
    case IDIGNORE:
      return "ignore";
    case IDYES:
      return "yes";
    case IDNO:
      return "no";
    default:
      return "none";
  }
}

// Searches pop-ups as well, so IDABORT, which lies under Menu, counts as an answer.
bool IsAnswer(const std::vector<MenuItemResource>& items, int command) {
  return std::any_of(items.begin(), items.end(), [&](const MenuItemResource& item) {
    return item.command == command || IsAnswer(item.popup, command);
  });
}

}  // namespace

DevicePhoneShell::DevicePhoneShell(WindowServices& services) : services(services) {}

BOOL DevicePhoneShell::SHInitDialog(SHINITDLGINFO* info) {
  if (info == nullptr || !services.windows.IsWindow(info->hDlg)) {
    SetThreadLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // dwFlags counts only when the mask says it is filled in; otherwise the dialog keeps its size
  // and the call still succeeds.
  DWORD flags = (info->dwMask & SHIDIM_FLAGS) != 0 ? info->dwFlags : 0;
  if ((flags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIZEDLG)) != 0) {
    const RECT& area = screen::kWorkArea;
    services.windows.SetWindowPos(info->hDlg, nullptr, area.left, area.top, area.right - area.left,
                                  area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return TRUE;
}

HWND DevicePhoneShell::CreateMenuBar(HWND owner, std::vector<MenuItemResource> items, bool hidden,
                                     HINSTANCE instance) {
  const RECT& bar = screen::kSoftKeyBar;
  // The window gets only a pointer to this local through its creation parameter, so the items must
  // be taken over before CreateWindowExW returns.
  MenuBarCreation creation{std::move(items)};
  return services.windows.CreateWindowExW(
      0, kMenuBarClass, u"", WS_POPUP | (hidden ? 0 : WS_VISIBLE), bar.left, bar.top,
      bar.right - bar.left, bar.bottom - bar.top, owner, nullptr, instance, &creation);
}

BOOL DevicePhoneShell::SHCreateMenuBar(SHMENUBARINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(SHMENUBARINFO) ||
      !services.windows.IsWindow(info->hwndParent)) {
    SetThreadLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<MenuItemResource> items;
  if ((info->dwFlags & SHCMBF_EMPTYBAR) == 0) {
    // Soft-key bars are made from menus only; the platform's toolbar resources are
    // not on the device.
    const MenuResource* menu = (info->dwFlags & SHCMBF_HMENU) != 0
                                   ? services.resources.FindMenu(info->hInstRes, info->nToolBarId)
                                   : nullptr;
    if (menu == nullptr) {
      SetThreadLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return FALSE;
    }
    // A copy, because the menu belongs to the module's resources and the items are moved into the
    // bar below.
    items = menu->items;
  }
  HWND bar = CreateMenuBar(info->hwndParent, std::move(items), (info->dwFlags & SHCMBF_HIDDEN) != 0,
                           info->hInstRes);
  if (bar == nullptr) return FALSE;
  info->hwndMB = bar;
  return TRUE;
}

HWND DevicePhoneShell::SHFindMenuBar(HWND window) {
  DeviceWindowManager& windows = services.windows;
  // A bar is told by its behaviour, not its class name, and the first one is given if the window
  // owns several.
  for (HWND owned : windows.OwnedWindows(window)) {
    if (windows.BehaviourAs<MenuBar>(owned) != nullptr) return owned;
  }
  return nullptr;
}

void DevicePhoneShell::SHSendBackToFocusWindow(UINT message, WPARAM, LPARAM lParam) {
  // WM_HOTKEY carries the key's code in the high word of lParam; other messages and other keys are
  // dropped here.
  if (message != WM_HOTKEY || HIWORD(static_cast<std::uintptr_t>(lParam)) != VK_TBACK) return;
  DeviceWindowManager& windows = services.windows;
  HWND focus = windows.GetFocus();
  if (focus == nullptr) return;
  // A read-only text has nothing to erase: Back does what it does elsewhere and goes
  // back, to the dialog as the soft-key bar would send it.
  if (windows.BehaviourAs<EditControl>(focus) != nullptr &&
      (windows.GetWindowLongW(focus, GWL_STYLE) & static_cast<LONG>(ES_READONLY)) != 0) {
    HWND dialog = windows.GetParent(focus);
    // Posted, so the dialog handles it from its message loop and not inside this call. In a
    // message box the procedure turns IDCANCEL into the answer for Back.
    if (dialog != nullptr) services.queues.PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  windows.SendMessageW(focus, WM_CHAR, VK_BACK, 0);
}

int DevicePhoneShell::MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  DeviceWindowManager& windows = services.windows;
  DeviceDialogManager& dialogs = services.dialogs;
  // Read before the box exists, since making and initialising it can move the focus; RunModal
  // gives the focus back to this window.
  HWND focusBefore = windows.GetFocus();
  Answers answers = AnswersOf(type);
  LOGFONTW font = SystemFont();
  auto procedure = [this, answers](HWND box, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      CreateMenuBar(box, answers.softKeys, false, nullptr);
      // The box takes the focus itself, away from its owner's control.
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    int command = LOWORD(wParam);
    // Tested first because IDCANCEL comes from Back as well as from a Cancel key: a Yes/No box has
    // no such key and ends with IDNO here.
    if (command == IDCANCEL) {
      services.dialogs.EndDialog(box, answers.back);
    } else if (IsAnswer(answers.softKeys, command)) {
      services.dialogs.EndDialog(box, command);
    }
    return TRUE;
  };
  std::u16string title(caption == nullptr ? u"Error" : WideView(caption));
  HWND box = dialogs.CreateDialogWindow(
      title, WS_POPUP | WS_CAPTION, 0, screen::kWorkArea, owner, nullptr,
      DialogCreation{procedure, nullptr, services.measure.FontBaseUnits(font)});
  if (box == nullptr) return 0;
  // A box with an icon shows it at the top left, its text to the right of it.
  UINT icon = type & MB_ICONMASK;
  windows.BehaviourAs<DialogWindow>(box)->messageBoxIcon = icon;
  int left = screen::kMessageBoxMargin +
             (icon != 0 ? screen::kMessageBoxIconSize + screen::kMessageBoxMargin : 0);
  std::u16string body(WideView(text));
  int width = (screen::kWorkArea.right - screen::kWorkArea.left) - left - screen::kMessageBoxMargin;
  // Each paragraph takes as many lines as its width needs.
  int lines = 0;
  // The test is <= so that an empty body, or an empty part after a final line break, still counts
  // as a line. A find without a match gives npos, which min cuts to the size; start then passes
  // the size and the loop ends. Two letters with two line breaks between them give three
  // paragraphs, the middle one empty.
  for (std::size_t start = 0; start <= body.size();) {
    std::size_t end = std::min(body.find(u'\n', start), body.size());
    int paragraphWidth =
        services.measure.TextWidth(font, std::u16string_view(body).substr(start, end - start));
    // Rounds up: a paragraph of 450 pixels in a width of 200 gives (450 + 199) / 200 = 3 lines. An
    // empty one gives 0, which max lifts to 1.
    lines += std::max(1, (paragraphWidth + width - 1) / width);
    start = end + 1;
  }
  // A line is as high as the font's base unit says, which is its line height.
  HWND label = windows.CreateWindowExW(
      0, u"static", body.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, left,
      screen::kMessageBoxMargin, width, lines * services.measure.FontBaseUnits(font).height, box,
      reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kMessageTextId)), nullptr, nullptr);
  if (label == nullptr) {
    // RunModal, which would destroy the box, is not reached on this path.
    windows.DestroyWindow(box);
    return 0;
  }
  auto systemFont = reinterpret_cast<WPARAM>(services.gdi.GetStockObject(SYSTEM_FONT));
  windows.SendMessageW(box, WM_SETFONT, systemFont, FALSE);
  windows.SendMessageW(label, WM_SETFONT, systemFont, FALSE);
  dialogs.InitDialog(box, 0);
  auto answer = static_cast<int>(dialogs.RunModal(box, focusBefore));
  // The journal is optional. A box that could not be made has returned 0 before this and leaves no
  // entry.
  if (services.journal != nullptr) {
    services.journal->Write(
        "MessageBox",
        {{"caption", ToUtf8(title)}, {"text", ToUtf8(body)}, {"answer", AnswerName(answer)}});
  }
  return answer;
}

}  // namespace corv::device
