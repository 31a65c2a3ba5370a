// WindowBehaviour: what a window does with its messages: the procedure of a
// registered class, a built-in control, a dialog or a soft-key bar. A behaviour lives
// as long as its window and runs only on the window's thread; the window system
// holds it by shared pointer so that a window destroyed while one of its messages is
// being handled stays whole until that handling returns.
#pragma once

#include <optional>
#include <string>

#include "platform/WindowTypes.h"

namespace corv::device {

class WindowBehaviour {
 public:
  virtual ~WindowBehaviour() = default;

  // Handles a message sent or dispatched to the window; what it leaves goes to the
  // default procedure.
  virtual LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

  // What the window shows as its text when that is not its window text (a list box
  // shows its selected item).
  virtual std::optional<std::u16string> ShownText() const { return std::nullopt; }
  // Whether the window shows a check mark.
  virtual bool Checked() const { return false; }
  // Whether the phone's up and down keys may give the window the focus.
  virtual bool TakesFocus() const { return false; }
  // Whether the window, having the focus, takes this up or down key itself (a text
  // that scrolls) instead of the dialog moving the focus on.
  virtual bool TakesArrow(WPARAM) { return false; }
};

}  // namespace corv::device
