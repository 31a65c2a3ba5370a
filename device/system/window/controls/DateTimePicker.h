// DateTimePicker: the "SysDateTimePick32" class: a date and time shown in its format
// (DTM_SETFORMATW; without one, the time or the date by its style). On the phone it
// edits the hour and the minute: the action key moves between the two, left and
// right turn the one being edited, and typed digits set it. Its window text is what
// it shows.
#pragma once

#include <string>

#include "device/system/window/controls/Control.h"

namespace corv::device {

class DateTimePicker final : public Control {
 public:
  DateTimePicker(WindowServices& services, HWND window);

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool TakesFocus() const override { return true; }

 private:
  enum class Part { Hour, Minute };

  void Show();
  void Turn(int step);
  void TypeDigit(int digit);

  SYSTEMTIME time;
  bool none = false;
  std::u16string format;
  Part part = Part::Hour;
  // Digits typed into the part being edited so far.
  int typed = 0;
  int typedCount = 0;
};

}  // namespace corv::device
