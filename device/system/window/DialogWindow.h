// DialogWindow: the behaviour of the "Dialog" class. Every message goes first to the
// dialog procedure (the one in DWLP_DLGPROC, else the device's own for its message
// boxes); what the procedure handles is answered from DWL_MSGRESULT, or directly for
// the messages whose answer is the procedure's own result; the rest goes to
// DefDlgProcW. It also holds the dialog's modal state, its font's base units, the
// font the dialog manager made for it (deleted with the dialog) and how far its
// controls are scrolled.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "device/system/screen/TextMeasure.h"
#include "device/system/window/WindowBehaviour.h"
#include "device/system/window/WindowServices.h"
#include "platform/WindowGdi.h"

namespace corv::device {

using DialogProcedure = std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>;

// What the dialog manager hands a new "Dialog" window in lpCreateParams.
struct DialogCreation {
  // The procedure used while DWLP_DLGPROC holds none.
  DialogProcedure procedure;
  // A font the dialog owns from now on; taken out of the creation by the window.
  HFONT ownedFont = nullptr;
  BaseUnits baseUnits;
};

class DialogWindow final : public WindowBehaviour {
 public:
  DialogWindow(WindowServices& services, DialogCreation creation);
  ~DialogWindow() override;

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // May come from any thread; the modal loop reads it on the dialog's.
  void End(INT_PTR code) {
    result = code;
    ended = true;
  }
  bool Ended() const { return ended; }
  INT_PTR Result() const { return result; }
  const BaseUnits& Units() const { return baseUnits; }

  // Where the first control stood when the dialog was made, in client coordinates:
  // how far the controls stand above it is how far the dialog is scrolled.
  std::optional<LONG> originTop;
  LONG scrolled = 0;
  // The MB_ICON* kind of a message box, which draws its icon; 0 for other dialogs.
  UINT messageBoxIcon = 0;

 private:
  WindowServices& services;
  DialogProcedure procedure;
  HFONT ownedFont;
  BaseUnits baseUnits;
  std::atomic<bool> ended = false;
  std::atomic<INT_PTR> result = 0;
};

}  // namespace corv::device
