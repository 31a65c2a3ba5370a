// SampleDialog: the sample program's dialog on the sample resources, written as the
// system's own dialogs are: a DialogBase with its message map. "Done" keeps what the
// controls hold and ends with IDOK; "Cancel" and Back end with IDCANCEL; "Reset"
// empties the name.
#pragma once

#include <string>

#include "dialog/DialogBase.h"

namespace corv::test {

class SampleDialog final : public DialogBase {
 public:
  SampleDialog(const Platform& platform, HINSTANCE module) : DialogBase(platform, module) {}

  BOOL ProcessDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                            LRESULT& result, DWORD mapId) override;

  // What the controls held when "Done" was chosen.
  struct Values {
    std::u16string name;
    LRESULT colour = -1;
    bool remind = false;
    SYSTEMTIME time;
  };
  Values values;
  int colourChanges = 0;

 private:
  void Initialise();
  void KeepValues();
};

}  // namespace corv::test
