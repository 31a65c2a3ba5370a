/*
 * Runs a modal dialog and surrounds its message map with layout and focus handling. DoModal leaves
 * the object in startingDialog; the window's first message reaches StartDialogProc, which binds
 * window and object in boundDialogs and installs the lasting procedure. By default that is
 * DialogProc, which looks the object up and lets DialogProcedure offer the message to the map,
 * with RunDefault for what the map declines. Label codes are read before the WM_INITDIALOG handler
 * and applied after it. The layout and the focus shifts share unfocusedControls, so both must
 * agree on where a field's left edge stands.
 */
#include "dialog/DialogBase.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/WindowDialogs.h"
#include "platform/WindowManager.h"
#include "platform/WindowShell.h"
#include "text/WideText.h"

namespace corv {
namespace {

// Class names are read into buffers of this many characters.
constexpr int kTextBuffer = 260;

// A dialog procedure is a plain function: it finds its object through the window.
// Dialogs run on their thread only, so each thread keeps its own binding, and the
// object being started is the one whose modal run began last on the thread.
thread_local std::map<HWND, DialogBase*> boundDialogs;
thread_local DialogBase* startingDialog = nullptr;

// 4 and 5 are a list box's LBN_SETFOCUS and LBN_KILLFOCUS, 0x100 and 0x200 an edit field's
// EN_SETFOCUS and EN_KILLFOCUS.
bool IsFocusCode(WORD code) { return code == 4 || code == 5 || code == 0x100 || code == 0x200; }

}  // namespace

DialogBase::DialogBase(const Platform& platform, HINSTANCE resources)
    : platform(platform), resources(resources) {}

DialogBase::~DialogBase() {
  if (window != nullptr) boundDialogs.erase(window);
  unfocusedControls.clear();
  fixedControls.clear();
  if (boldFont != nullptr) platform.gdi->DeleteObject(boldFont);
}

DLGPROC DialogBase::GetDialogProcedure() { return &DialogBase::DialogProc; }

void DialogBase::FinalMessage(HWND) {}

INT_PTR DialogBase::DoModal(WORD templateId, HWND owner) {
  startingDialog = this;
  INT_PTR result = platform.dialogs->DialogBoxParamW(resources, MAKEINTRESOURCEW(templateId), owner,
                                                     &DialogBase::StartDialogProc, 0);
  // Still set only when no window took the object, as when the template could not be opened; a
  // stale pointer would bind the next window to it.
  if (startingDialog == this) startingDialog = nullptr;
  return result;
}

INT_PTR DialogBase::StartDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogBase* dialog = startingDialog;
  if (dialog == nullptr) return FALSE;
  // Cleared before the procedure runs, because a handler may itself open another dialog through
  // DoModal.
  startingDialog = nullptr;
  dialog->window = window;
  boundDialogs[window] = dialog;
  DLGPROC procedure = dialog->GetDialogProcedure();
  dialog->platform.windows->SetWindowLongPtrW(window, DWLP_DLGPROC,
                                              reinterpret_cast<LONG_PTR>(procedure));
  // The new procedure serves later messages only, so the current one is passed on by hand.
  return procedure(window, message, wParam, lParam);
}

INT_PTR DialogBase::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto bound = boundDialogs.find(window);
  if (bound == boundDialogs.end()) return FALSE;
  return bound->second->DialogProcedure(window, message, wParam, lParam);
}

INT_PTR DialogBase::DialogProcedure(HWND dialogWindow, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG processed{dialogWindow, message, wParam, lParam, 0, {}};
  const MSG* previous = currentMessage;
  // Points at a local of this call, so it must be restored before returning. A null previous value
  // marks the outermost message, which the clean-up after WM_DESTROY depends on.
  currentMessage = &processed;
  LRESULT result = 0;
  // The children hold their template texts only until the dialog's own handler fills
  // them, so the codes are read now: a text the program or the user puts into a
  // control is never taken for a code.
  std::vector<LabelCodes> codes;
  if (message == WM_INITDIALOG) codes = ReadLabelPrefixes();
  BOOL handled = ProcessDialogMessage(dialogWindow, message, wParam, lParam, result, 0);
  if (!handled) RunDefault(message, wParam, lParam);
  currentMessage = previous;
  if (handled) {
    // The dialog's own WM_INITDIALOG handler has run (and made its soft-key bar):
    // now the template's codes, then full screen, which brings the first layout pass.
    if (message == WM_INITDIALOG) {
      ApplyLabelPrefixes(codes);
      SHINITDLGINFO info;
      info.dwMask = SHIDIM_FLAGS;
      info.hDlg = window;
      info.dwFlags = SHIDIF_SIZEDLGFULLSCREEN;
      platform.phoneShell->SHInitDialog(&info);
    }
    // A dialog procedure's return value normally says only whether the message was handled, and
    // the result travels in DWLP_MSGRESULT. The messages picked out here return their result
    // itself.
    if (DialogAnswersDirectly(message)) return static_cast<INT_PTR>(result);
    platform.windows->SetWindowLongPtrW(dialogWindow, DWLP_MSGRESULT, result);
    return TRUE;
  }
  if (message == WM_DESTROY) state |= kWindowDestroyed;
  // The flag outlives a nested WM_DESTROY, so FinalMessage waits until no outer message of this
  // dialog is in progress. The binding and window are cleared first; the old handle is passed as
  // an argument.
  if ((state & kWindowDestroyed) != 0 && previous == nullptr) {
    HWND finished = window;
    boundDialogs.erase(finished);
    window = nullptr;
    state &= ~kWindowDestroyed;
    FinalMessage(finished);
  }
  return FALSE;
}

void DialogBase::RunDefault(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      LayoutControls();
      return;
    case WM_SETTINGCHANGE:
      if (wParam == SETTINGCHANGE_RESET) ScrollFocusIntoView();
      return;
    case WM_COMMAND: {
      WORD code = HIWORD(wParam);
      if (IsFocusCode(code)) ShiftForFocus(reinterpret_cast<HWND>(lParam), code);
      // Runs for every command code left to the default; the method itself drops those that are
      // not an edit field's focus change.
      OverrideBackKey(code);
      return;
    }
    case WM_HOTKEY:
      if (HIWORD(static_cast<std::uintptr_t>(lParam)) == VK_TBACK) {
        platform.phoneShell->SHSendBackToFocusWindow(message, wParam, lParam);
      }
      return;
    default:
      return;
  }
}

std::vector<DialogBase::LabelCodes> DialogBase::ReadLabelPrefixes() {
  WindowManager& windows = *platform.windows;
  std::vector<LabelCodes> found;
  for (HWND child = windows.GetWindow(window, GW_CHILD); child != nullptr;
       child = windows.GetWindow(child, GW_HWNDNEXT)) {
    std::u16string text = WholeText(child);
    if (text.size() < 2 || text[0] != u'%') continue;
    LabelCodes each{.child = child};
    std::size_t position = 0;
    // Takes two characters a turn while a "%" follows: "%b%wName" counts one bold code, sets fixed
    // and leaves "Name". An unknown letter is consumed without effect, and "%b%" leaves "%".
    do {
      // A "%" at the end of the text is shown, not consumed.
      if (position + 1 == text.size()) break;
      char16_t code = text[position + 1];
      if (code == u'b') ++each.boldCodes;
      if (code == u'w') each.fixed = true;
      position += 2;
    } while (position < text.size() && text[position] == u'%');
    each.rest = text.substr(position);
    each.templateText = std::move(text);
    found.push_back(std::move(each));
  }
  return found;
}

void DialogBase::ApplyLabelPrefixes(const std::vector<LabelCodes>& codes) {
  WindowManager& windows = *platform.windows;
  for (const LabelCodes& each : codes) {
    // Each code tries again if the bold font could not be made before.
    for (int code = 0; code < each.boldCodes; ++code) MakeBold(each.child);
    if (each.fixed) fixedControls.insert(each.child);
    // A text that the dialog's own handler put in place of the template's is its own.
    if (each.rest.size() != each.templateText.size() &&
        WholeText(each.child) == each.templateText) {
      windows.SetWindowTextW(each.child, each.rest.c_str());
    }
  }
}

void DialogBase::MakeBold(HWND child) {
  WindowManager& windows = *platform.windows;
  Gdi& gdi = *platform.gdi;
  if (boldFont == nullptr) {
    auto font = reinterpret_cast<HGDIOBJ>(windows.SendMessageW(window, WM_GETFONT, 0, 0));
    // WM_GETFONT gives null for a window that uses the system font.
    if (font == nullptr) font = gdi.GetStockObject(SYSTEM_FONT);
    LOGFONTW description;
    if (font != nullptr &&
        gdi.GetObjectW(font, static_cast<int>(sizeof(LOGFONTW)), &description) != 0) {
      // Only the weight changes, so face and height stay those of the dialog's font.
      description.lfWeight = FW_BOLD;
      HFONT created = gdi.CreateFontIndirectW(&description);
      HFONT older = boldFont;
      boldFont = created;
      if (older != nullptr && older != created) gdi.DeleteObject(older);
    }
  }
  if (boldFont != nullptr) {
    // The control does not take ownership of the font: all bold labels share this one handle, and
    // the destructor deletes it.
    windows.SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont), 0);
  }
}

void DialogBase::LayoutControls() {
  WindowManager& windows = *platform.windows;
  RECT workArea;
  windows.SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
  auto style = static_cast<DWORD>(windows.GetWindowLongW(window, GWL_STYLE));
  LONG width = workArea.right;
  // Goes by the style before this pass. A scroll bar added at the end narrows the children only
  // when a later pass runs.
  if ((style & WS_VSCROLL) != 0) width -= windows.GetSystemMetrics(SM_CXVSCROLL);
  DWORD newStyle = style & ~WS_VSCROLL;
  HWND focus = windows.GetFocus();
  LONG workHeight = workArea.bottom - workArea.top;
  HWND visitedBefore = nullptr;
  for (HWND child = windows.GetWindow(window, GW_CHILD); child != nullptr;
       visitedBefore = child, child = windows.GetWindow(child, GW_HWNDNEXT)) {
    RECT rect = ClientRectOf(child);
    // Every child counts for the scroll bar, whatever it is, where it stood before
    // this pass.
    if (rect.bottom > workHeight) newStyle |= WS_VSCROLL;
    std::u16string className = ClassName(child);
    if (EqualsIgnoreCase(className, UPDOWN_CLASSW)) {
      // The buddy is the sibling visited just before, so in the template an up-down control must
      // directly follow its list box.
      windows.SendMessageW(child, UDM_SETBUDDY, reinterpret_cast<WPARAM>(visitedBefore), 0);
      continue;
    }
    if (fixedControls.contains(child)) continue;
    auto childStyle = static_cast<DWORD>(windows.GetWindowLongW(child, GWL_STYLE));
    // The low four bits hold the static control's type, and 0 is SS_LEFT. Other types, such as
    // pictures and centred texts, keep their size and are centred: 32 pixels wide in a width of
    // 240 gives left 104.
    if (EqualsIgnoreCase(className, u"static") && (childStyle & 0xF) != 0) {
      LONG left = (width - (rect.right - rect.left)) / 2;
      windows.SetWindowPos(child, nullptr, left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    } else {
      // Makes the right margin equal the left one. With width 240, a field at left 8 ends at 232;
      // once shifted to left 7 it would end at 233, and the inset keeps it at 232.
      LONG inset = unfocusedControls.contains(child) ? 1 : 0;
      LONG right = width - rect.left - inset;
      windows.SetWindowPos(child, nullptr, 0, 0, right - rect.left, rect.bottom - rect.top,
                           SWP_NOMOVE | SWP_NOZORDER);
    }
    bool shifts = (EqualsIgnoreCase(className, u"edit") && (childStyle & ES_READONLY) == 0) ||
                  EqualsIgnoreCase(className, u"listbox");
    // Gives fields without the focus their unfocused place on the first pass. Membership in the
    // set keeps later passes from shifting them again.
    if (shifts && child != focus && !unfocusedControls.contains(child)) {
      ShiftForFocus(child, LBN_KILLFOCUS);
    }
  }
  if (newStyle != style) windows.SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(newStyle));
}

void DialogBase::ShiftForFocus(HWND control, WORD code) {
  WindowManager& windows = *platform.windows;
  HWND label = windows.GetWindow(control, GW_HWNDPREV);
  // The label is the nearest static control earlier in the sibling order, whatever lies between;
  // without one the control stays put.
  while (label != nullptr && !EqualsIgnoreCase(ClassName(label), u"static")) {
    label = windows.GetWindow(label, GW_HWNDPREV);
  }
  if (label == nullptr) return;
  RECT place;
  RECT labelPlace;
  if (!windows.GetWindowRect(control, &place) || !windows.GetWindowRect(label, &labelPlace)) {
    return;
  }
  // Only the left edge moves, so the width changes with it. For a label at 10 and a right edge at
  // 200, the field spans 11 to 200 with the focus and 9 to 200 without. Measuring from the label
  // keeps repeated shifts from adding up.
  if (code == 4 || code == 0x100) {
    place.left = labelPlace.left + 1;
    unfocusedControls.erase(control);
  } else if (code == 5 || code == 0x200) {
    place.left = labelPlace.left - 1;
    unfocusedControls.insert(control);
  } else {
    return;
  }
  RECT moved = ToClient(place);
  windows.MoveWindow(control, moved.left, moved.top, moved.right - moved.left,
                     moved.bottom - moved.top, TRUE);
}

void DialogBase::OverrideBackKey(WORD code) {
  if (code != EN_SETFOCUS && code != EN_KILLFOCUS) return;
  HWND bar = platform.phoneShell->SHFindMenuBar(window);
  if (bar == nullptr) return;
  constexpr WORD kFlags = SHMBOF_NODEFAULT | SHMBOF_NOTIFY;
  WORD value = code == EN_SETFOCUS ? kFlags : 0;
  // The low word names the flags to change and the high word their new values, so a value of 0
  // clears both when the focus leaves.
  platform.windows->SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_TBACK, MAKELPARAM(kFlags, value));
}

void DialogBase::ScrollFocusIntoView() {
  WindowManager& windows = *platform.windows;
  bool scrolled = false;
  HWND focus = windows.GetFocus();
  // Only a direct child of the dialog is scrolled; for any other focus just the reset message is
  // sent.
  if (focus != nullptr && windows.GetParent(focus) == window) {
    RECT workArea;
    windows.SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT focused = ClientRectOf(focus);
    LONG overflow = focused.bottom - (workArea.bottom - workArea.top);
    if (overflow > 0) {
      // Extends the scrolled area down over the later siblings, so that controls below the work
      // area move along with the focused one.
      for (HWND sibling = windows.GetWindow(focus, GW_HWNDNEXT); sibling != nullptr;
           sibling = windows.GetWindow(sibling, GW_HWNDNEXT)) {
        RECT rect;
        if (windows.GetWindowRect(sibling, &rect) && rect.bottom > workArea.bottom) {
          workArea.bottom = rect.bottom;
        }
      }
      workArea.bottom += 1;
      RECT scrollArea = ToClient(workArea);
      // Moves the content up one pixel more than the overflow: a focused bottom of 180 in a work
      // height of 160 scrolls by 21 and ends at 159.
      windows.ScrollWindowEx(window, 0, -(overflow + 1), &scrollArea, nullptr, nullptr, nullptr,
                             SW_SCROLLCHILDREN);
      scrolled = true;
    }
  }
  windows.SendMessageW(window, DM_RESETSCROLL, scrolled ? 0 : 1, 1);
}

RECT DialogBase::ClientRectOf(HWND child) {
  RECT rect;
  platform.windows->GetWindowRect(child, &rect);
  return ToClient(rect);
}

RECT DialogBase::ToClient(const RECT& screen) {
  POINT topLeft{screen.left, screen.top};
  POINT bottomRight{screen.right, screen.bottom};
  platform.windows->ScreenToClient(window, &topLeft);
  platform.windows->ScreenToClient(window, &bottomRight);
  return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

std::u16string DialogBase::WholeText(HWND child) {
  WindowManager& windows = *platform.windows;
  // One character more than the reported length, for the NUL. The text is then cut to what was
  // really copied, as the reported length may be larger.
  auto capacity = static_cast<std::size_t>(std::max(windows.GetWindowTextLengthW(child), 0)) + 1;
  std::u16string text(capacity, u'\0');
  int length = windows.GetWindowTextW(child, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return text;
}

std::u16string DialogBase::ClassName(HWND child) {
  char16_t name[kTextBuffer] = {};
  int length = platform.windows->GetClassNameW(child, name, kTextBuffer);
  // A failed call gives length 0, and the empty name matches none of the classes compared here.
  return std::u16string(name, static_cast<std::size_t>(length));
}

}  // namespace corv
