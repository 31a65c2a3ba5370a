// ListBoxControl: the "listbox" class: items with texts and data, kept in the order
// of insertion or sorted by text (LBS_SORT, without regard to case), and at most one
// selected item. Joined to an up-down control it is the phone's spinner: the left and
// right keys turn it to the previous or next item. It tells its parent when it gains
// or loses the focus, and (with LBS_NOTIFY) when the user changes its selection.
#pragma once

#include <string>
#include <vector>

#include "device/system/window/controls/Control.h"

namespace corv::device {

class ListBoxControl final : public Control {
 public:
  using Control::Control;

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  std::optional<std::u16string> ShownText() const override;
  bool TakesFocus() const override { return true; }

  // The items' texts in their order, and the selected item (-1 for none).
  std::vector<std::u16string> ItemTexts() const;
  int Selection() const { return selection; }

 private:
  struct Item {
    std::u16string text;
    LPARAM data = 0;
  };

  LRESULT Insert(std::size_t position, std::u16string text);
  bool Valid(WPARAM index) const { return index < items.size(); }
  // Turns the spinner by one item, if the list box is one.
  void Turn(int step);

  std::vector<Item> items;
  int selection = -1;
};

}  // namespace corv::device
