// DateTimePicker: the "SysDateTimePick32" class: a date and time shown in its format
// (DTM_SETFORMATW; without one, the time or the date by its style). On the phone it
// edits the hour and the minute: the action key moves between the two, left and
// right turn the one being edited, and typed digits set it. Its window text is what
// it shows.
#pragma once

#include <string>

#include "device/system/window/controls/Control.h"
#include "device/system/window/controls/DateTimeFormat.h"

namespace corv::device {

class DateTimePicker final : public Control {
 public:
  DateTimePicker(WindowServices& services, HWND window);

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool TakesFocus() const override { return true; }
  // Where the field being edited, the hour or the minute, stands in the window text;
  // the phone draws it highlighted while the picker has the focus.
  FieldSpan ActiveField() const;

 private:
  enum class Part { Hour, Minute };

  void Show();
  void Turn(int step);
  void TypeDigit(int digit);

  SYSTEMTIME time;
  bool none = false;
  std::u16string format;
  // Where the hour and the minute stand in the text shown.
  TimeFieldSpans spans;
  Part part = Part::Hour;
  // Digits typed into the part being edited so far.
  int typed = 0;
  int typedCount = 0;
};

}  // namespace corv::device
