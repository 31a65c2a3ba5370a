// EditControl: the "edit" class: a single-line field (with ES_AUTOHSCROLL it takes
// text wider than itself, without it refuses what does not fit) or a multi-line
// text, editable or read-only. Typed characters replace the selection at the caret;
// a backspace erases the selection or the character before the caret. The caret
// goes to the end of the text when the field gains the focus. A read-only field
// only shows its text: the phone's navigation passes it by. The text is the window
// text; the control keeps the selection.
#pragma once

#include <cstddef>

#include "device/system/window/controls/Control.h"

namespace corv::device {

class EditControl final : public Control {
 public:
  using Control::Control;

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool TakesFocus() const override;

  // The selection, start and end; the caret stands at the end.
  std::size_t SelectionStart() const { return selectionStart; }
  std::size_t SelectionEnd() const { return selectionEnd; }

 private:
  void Type(char16_t character);
  // Replaces the selection with text, as typed by the user when byUser.
  void ReplaceSelection(std::u16string_view text, bool byUser);
  bool Fits(const std::u16string& text);

  std::size_t selectionStart = 0;
  std::size_t selectionEnd = 0;
  std::size_t limit = 0x7FFFFFFE;
};

}  // namespace corv::device
