// EditControl: the "edit" class: a single-line field (with ES_AUTOHSCROLL it takes
// text wider than itself, without it refuses what does not fit) or a multi-line
// text, editable or read-only. Typed characters replace the selection at the caret;
// a backspace erases the selection or the character before the caret. The caret
// goes to the end of the text when the field gains the focus. A multi-line text
// longer than its field scrolls a line at a time with up and down while it has the
// focus (a read-only one too, so that it can be read to its end), and shows a scroll
// bar at its right. The text is the window text; the control keeps the selection and
// the first line shown.
#pragma once

#include <cstddef>

#include "device/system/window/controls/Control.h"

namespace corv::device {

class EditControl final : public Control {
 public:
  using Control::Control;

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool TakesFocus() const override { return true; }
  bool TakesArrow(WPARAM key) override;

  // The selection, start and end; the caret stands at the end.
  std::size_t SelectionStart() const { return selectionStart; }
  std::size_t SelectionEnd() const { return selectionEnd; }

  // A multi-line field's text as it stands in the field: its lines, how many the
  // field shows and the first one shown; and whether it scrolls, with a scroll bar.
  struct TextLines {
    int count = 0;
    int shown = 0;
    int first = 0;
    bool scrolls = false;
  };
  TextLines Lines();
  // Where a multi-line field's text is set: inside the frame and its padding, left
  // of the scroll bar when there is one. In the field's client coordinates.
  RECT TextArea(bool scrolls);

 private:
  void Type(char16_t character);
  // Replaces the selection with text, as typed by the user when byUser.
  void ReplaceSelection(std::u16string_view text, bool byUser);
  bool Fits(const std::u16string& text);

  std::size_t selectionStart = 0;
  std::size_t selectionEnd = 0;
  std::size_t limit = 0x7FFFFFFE;
  int firstLine = 0;
};

}  // namespace corv::device
