// DialogBase: the base of every dialog of the two GUI programs. It fits templates
// drawn 114 dialog units wide to the phone's screen (full screen, stretched labels
// and fields, centred pictures and centred texts, spinners joined to their list
// boxes, a vertical scroll bar when the content is taller than the screen), makes
// "%b" labels bold, moves the focused field or list box a pixel against its label,
// makes Back erase in an edit field, and keeps the focus in view when the shell
// changes the work area. A dialog's own behaviour is its message map,
// ProcessDialogMessage; DialogBase acts around it in its own dialog procedure.
//
// A dialog object is a local of the code that opens it and is run modally on one
// template of the program's resources; everything runs on that one GUI thread. The
// bold font and the two sets belong to the object and go with it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/WindowGdi.h"
#include "platform/WindowTypes.h"

namespace corv {

class DialogBase {
 public:
  // The dialog's templates and menus are in the module's resources.
  DialogBase(const Platform& platform, HINSTANCE resources);
  DialogBase(const DialogBase&) = delete;
  DialogBase& operator=(const DialogBase&) = delete;

  // The dialog's own message map: returns whether it handled the message, with its
  // result in result. mapId is always 0. A handler that wants the framework's
  // default to run as well reports the message as not handled.
  virtual BOOL ProcessDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result, DWORD mapId) = 0;
  // Empties both sets and deletes the bold font.
  virtual ~DialogBase();
  // The dialog procedure that the modal start-up installs on the dialog window.
  virtual DLGPROC GetDialogProcedure();
  // Called once after the window's last message; does nothing here.
  virtual void FinalMessage(HWND window);

  // Runs the dialog modally on the template with that number, owned by owner (or by
  // no window); gives the code passed to EndDialog, -1 when it cannot be shown.
  INT_PTR DoModal(WORD templateId, HWND owner);

  // The dialog window; null while there is none.
  HWND Window() const { return window; }

 protected:
  // Bit of state: the window is destroyed and FinalMessage is pending.
  static constexpr DWORD kWindowDestroyed = 0x1;

  // The codes that begin a child's template text, and the text that follows them.
  struct LabelCodes {
    HWND child = nullptr;
    int boldCodes = 0;
    bool fixed = false;
    std::u16string templateText{};
    std::u16string rest{};
  };
  // WM_INITDIALOG, before the dialog's own handler: the "%b" and "%w" codes of the
  // children's template texts, read while nothing else has been put into them.
  std::vector<LabelCodes> ReadLabelPrefixes();
  // After the dialog's own handler has handled WM_INITDIALOG: the codes take effect,
  // and a child that still shows its template text shows it without them.
  void ApplyLabelPrefixes(const std::vector<LabelCodes>& codes);
  // WM_SIZE: stretches and centres the children to the work area's width, joins the
  // up-down controls to their list boxes, and sets or clears WS_VSCROLL.
  void LayoutControls();
  // Moves an edit field or list box a pixel right of its label's left edge when it
  // gains the focus (codes 4, 0x100) and a pixel left of it when it loses it (5,
  // 0x200).
  void ShiftForFocus(HWND control, WORD code);
  // On an edit field's focus change, makes the Back key erase (and arrive as
  // WM_HOTKEY) or gives it back its own action.
  void OverrideBackKey(WORD code);
  // WM_SETTINGCHANGE with SETTINGCHANGE_RESET: scrolls the focused control into the
  // work area, then asks the dialog manager to reset its scrolling.
  void ScrollFocusIntoView();

  const Platform& platform;
  HINSTANCE resources;

  HWND window = nullptr;
  // The message being processed; saved and restored around nested messages.
  const MSG* currentMessage = nullptr;
  DWORD state = 0;

  // The bold variant of the dialog's font, shared by every "%b" label.
  HFONT boldFont = nullptr;
  // Edit fields and list boxes now in their unfocused place, a pixel left of their
  // label.
  std::set<HWND> unfocusedControls;
  // Controls whose text carried "%w": the layout leaves them alone.
  std::set<HWND> fixedControls;

 private:
  INT_PTR DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void RunDefault(UINT message, WPARAM wParam, LPARAM lParam);
  void MakeBold(HWND child);
  // A child's rectangle in the dialog's client coordinates.
  RECT ClientRectOf(HWND child);
  // A rectangle of the screen in the dialog's client coordinates.
  RECT ToClient(const RECT& screen);
  // A child's text, whatever its length.
  std::u16string WholeText(HWND child);
  std::u16string ClassName(HWND child);

  static INT_PTR StartDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace corv
