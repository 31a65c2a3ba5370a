// The dialog manager contract: modal dialogs made from a module's dialog templates,
// the phone's key navigation inside them, and the controls they hold ("static",
// "edit", "listbox", "button", "msctls_updown32", "SysDateTimePick32") with their
// styles, messages and notifications, all with the platform's values.
#pragma once

#include "platform/WindowResources.h"
#include "platform/WindowTypes.h"

// Dialog styles and messages. DM_RESETSCROLL asks the dialog manager to fit the
// scroll range of a WS_VSCROLL dialog to its controls again.
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr UINT DM_RESETSCROLL = WM_USER + 2;

// Common controls.
struct INITCOMMONCONTROLSEX {
  DWORD dwSize = sizeof(INITCOMMONCONTROLSEX);
  DWORD dwICC = 0;
};
inline constexpr DWORD ICC_UPDOWN_CLASS = 0x00000010;
inline constexpr DWORD ICC_DATE_CLASSES = 0x00000100;
inline constexpr const char16_t* UPDOWN_CLASSW = u"msctls_updown32";
inline constexpr const char16_t* DATETIMEPICK_CLASSW = u"SysDateTimePick32";

// Static controls; the low four bits are its type.
inline constexpr DWORD SS_LEFT = 0x00;
inline constexpr DWORD SS_CENTER = 0x01;
inline constexpr DWORD SS_RIGHT = 0x02;
inline constexpr DWORD SS_ICON = 0x03;
inline constexpr DWORD SS_BITMAP = 0x0E;
inline constexpr DWORD SS_TYPEMASK = 0x0F;
inline constexpr DWORD SS_REALSIZECONTROL = 0x40;
inline constexpr DWORD SS_NOPREFIX = 0x80;
inline constexpr DWORD SS_CENTERIMAGE = 0x200;
inline constexpr UINT STM_SETIMAGE = 0x0172;
inline constexpr UINT STM_GETIMAGE = 0x0173;
inline constexpr WPARAM IMAGE_BITMAP = 0;

// Edit controls.
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr DWORD ES_NUMBER = 0x2000;
inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_MAXTEXT = 0x0501;

// List boxes.
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr LRESULT LB_OKAY = 0;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_SETFOCUS = 4;
inline constexpr WORD LBN_KILLFOCUS = 5;

// Buttons: push buttons and check boxes.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
inline constexpr WORD BN_CLICKED = 0;

// Up-down controls. UDS_EXPANDABLE is the phone's spinner: its buddy list box is
// turned by the left and right keys.
inline constexpr DWORD UDS_WRAP = 0x0001;
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_ALIGNLEFT = 0x0008;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;
inline constexpr DWORD UDS_HORZ = 0x0040;
inline constexpr DWORD UDS_EXPANDABLE = 0x0200;
inline constexpr UINT UDM_SETBUDDY = WM_USER + 105;
inline constexpr UINT UDM_GETBUDDY = WM_USER + 106;

// Date-time pickers.
inline constexpr DWORD DTS_UPDOWN = 0x0001;
inline constexpr DWORD DTS_SHOWNONE = 0x0002;
inline constexpr DWORD DTS_LONGDATEFORMAT = 0x0004;
inline constexpr DWORD DTS_TIMEFORMAT = 0x0009;
inline constexpr DWORD DTS_APPCANPARSE = 0x0010;
inline constexpr UINT DTM_GETSYSTEMTIME = 0x1001;
inline constexpr UINT DTM_SETSYSTEMTIME = 0x1002;
inline constexpr UINT DTM_SETFORMATW = 0x1032;
inline constexpr LRESULT GDT_ERROR = -1;
inline constexpr WPARAM GDT_VALID = 0;
inline constexpr WPARAM GDT_NONE = 1;

// Last errors of the dialog calls.
inline constexpr LONG ERROR_CONTROL_ID_NOT_FOUND = 1421;

// The messages whose answer a dialog procedure gives as its own result; for every
// other message it handles, the answer is its DWL_MSGRESULT.
inline constexpr bool DialogAnswersDirectly(UINT message) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
      return true;
    default:
      return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
  }
}

namespace corv {

class DialogManager {
 public:
  virtual ~DialogManager() = default;

  // Creates the dialog of the module's template (a number, MAKEINTRESOURCEW) with its
  // controls, sends WM_INITDIALOG with initParam, and runs it modally: the owner is
  // disabled and the calling thread's messages are pumped through IsDialogMessageW
  // until EndDialog. Gives EndDialog's result, -1 when the dialog cannot be made.
  virtual INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner,
                                  DLGPROC dialogProc, LPARAM initParam) = 0;
  // Ends a modal dialog once its current message is handled.
  virtual BOOL EndDialog(HWND dialog, INT_PTR result) = 0;
  // Handles a message meant for the dialog or one of its controls, with the phone's
  // navigation: up and down move the focus along the child order, left and right
  // turn a spinner or a picker's field, the action key toggles a check box; other
  // messages are dispatched. FALSE when the message is not the dialog's.
  virtual BOOL IsDialogMessageW(HWND dialog, MSG* message) = 0;
  // The dialog procedure's default handling of a message it did not handle.
  virtual LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) = 0;

  // The dialog's control with that identifier; null when there is none.
  virtual HWND GetDlgItem(HWND dialog, int controlId) = 0;
  virtual LRESULT SendDlgItemMessageW(HWND dialog, int controlId, UINT message, WPARAM wParam,
                                      LPARAM lParam) = 0;
  virtual BOOL SetDlgItemTextW(HWND dialog, int controlId, LPCWSTR text) = 0;
  virtual UINT GetDlgItemTextW(HWND dialog, int controlId, LPWSTR text, int maxCount) = 0;
  virtual BOOL CheckDlgButton(HWND dialog, int controlId, UINT check) = 0;
  virtual UINT IsDlgButtonChecked(HWND dialog, int controlId) = 0;
  // Dialog units to pixels by the dialog font's base units.
  virtual BOOL MapDialogRect(HWND dialog, RECT* rect) = 0;

  // Makes the common control classes available; they always are on the device.
  virtual BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes) = 0;
};

}  // namespace corv
