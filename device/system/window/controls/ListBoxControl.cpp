/*
 * Keeps a list of items and the index of the selected one, and answers the list box messages from
 * them. Both adding messages end in Insert, which, like deletion, moves the selection index so
 * that it stays on the same item. Selecting by message is silent, while the arrow keys go through
 * Turn, which needs a joined up-down control and may notify the parent. Indexes from callers pass
 * Valid or a range check before they reach the items.
 */
#include "device/system/window/controls/ListBoxControl.h"

#include "device/system/window/DeviceWindowManager.h"
#include "device/system/window/controls/UpDownControl.h"
#include "platform/WindowDialogs.h"
#include "text/WideText.h"

namespace corv::device {

LRESULT ListBoxControl::Handle(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LB_ADDSTRING: {
      std::u16string text(WideView(reinterpret_cast<LPCWSTR>(lParam)));
      std::size_t position = items.size();
      if ((Style() & LBS_SORT) != 0) {
        position = 0;
        // Passing over equal texts too puts a new duplicate after the ones already there.
        while (position < items.size() && CompareIgnoreCase(items[position].text, text) <= 0) {
          ++position;
        }
      }
      return Insert(position, std::move(text));
    }
    case LB_INSERTSTRING: {
      auto index = static_cast<std::intptr_t>(wParam);
      if (index > static_cast<std::intptr_t>(items.size())) return LB_ERR;
      // A negative index appends, and LBS_SORT is not consulted here, so an insertion can break
      // the sorted order.
      std::size_t position = index < 0 ? items.size() : static_cast<std::size_t>(index);
      return Insert(position, std::u16string(WideView(reinterpret_cast<LPCWSTR>(lParam))));
    }
    case LB_DELETESTRING:
      if (!Valid(wParam)) return LB_ERR;
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(wParam));
      // Deleting the selected item leaves none selected; deleting one before it shifts the index,
      // so with 3 selected, removing 1 gives 2.
      if (selection == static_cast<int>(wParam)) {
        selection = -1;
      } else if (selection > static_cast<int>(wParam)) {
        --selection;
      }
      return static_cast<LRESULT>(items.size());
    case LB_RESETCONTENT:
      items.clear();
      selection = -1;
      return 0;
    case LB_SETCURSEL:
      // -1 removes the selection, and the platform answers LB_ERR for it all the same.
      if (static_cast<std::intptr_t>(wParam) == -1) {
        selection = -1;
        return LB_ERR;
      }
      if (!Valid(wParam)) return LB_ERR;
      selection = static_cast<int>(wParam);
      return selection;
    case LB_GETCURSEL:
      return selection;
    case LB_GETCOUNT:
      return static_cast<LRESULT>(items.size());
    case LB_GETTEXT: {
      // Valid compares unsigned, so an index of -1 becomes huge and is refused.
      if (!Valid(wParam) || lParam == 0) return LB_ERR;
      const std::u16string& text = items[wParam].text;
      // The caller's buffer must hold the text and its terminator, LB_GETTEXTLEN plus one
      // characters; its size is not known here.
      auto* buffer = reinterpret_cast<char16_t*>(lParam);
      std::copy(text.begin(), text.end(), buffer);
      buffer[text.size()] = 0;
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETTEXTLEN:
      return Valid(wParam) ? static_cast<LRESULT>(items[wParam].text.size()) : LB_ERR;
    case LB_GETITEMDATA:
      return Valid(wParam) ? items[wParam].data : LB_ERR;
    case LB_SETITEMDATA:
      if (!Valid(wParam)) return LB_ERR;
      items[wParam].data = lParam;
      return LB_OKAY;
    case LB_FINDSTRINGEXACT: {
      std::u16string_view text = WideView(reinterpret_cast<LPCWSTR>(lParam));
      // The search starts after the given item (at the first for -1) and wraps around.
      auto start = static_cast<std::intptr_t>(wParam);
      std::size_t first = start < 0 || static_cast<std::size_t>(start) >= items.size()
                              ? 0
                              : static_cast<std::size_t>(start) + 1;
      for (std::size_t step = 0; step < items.size(); ++step) {
        // With four items and a start of 3, first is 4 and the remainder brings it back to 0; the
        // start item itself is tried last. An empty list never reaches the division.
        std::size_t index = (first + step) % items.size();
        if (EqualsIgnoreCase(items[index].text, text)) return static_cast<LRESULT>(index);
      }
      return LB_ERR;
    }
    case WM_SETFOCUS:
      Notify(LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Notify(LBN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_LEFT) Turn(-1);
      if (wParam == VK_RIGHT) Turn(1);
      return 0;
    default:
      return Default(message, wParam, lParam);
  }
}

LRESULT ListBoxControl::Insert(std::size_t position, std::u16string text) {
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(position), Item{std::move(text), 0});
  // An item inserted at or before the selected one pushes it down by one; -1 stays -1, since no
  // position is below 0.
  if (selection >= static_cast<int>(position)) ++selection;
  return static_cast<LRESULT>(position);
}

std::optional<std::u16string> ListBoxControl::ShownText() const {
  if (selection < 0) return std::u16string();
  return items[static_cast<std::size_t>(selection)].text;
}

std::vector<std::u16string> ListBoxControl::ItemTexts() const {
  std::vector<std::u16string> texts;
  texts.reserve(items.size());
  for (const Item& item : items) texts.push_back(item.text);
  return texts;
}

void ListBoxControl::Turn(int step) {
  std::shared_ptr<UpDownControl> spinner = UpDownControl::JoinedTo(services, window);
  if (spinner == nullptr || items.empty()) return;
  auto count = static_cast<int>(items.size());
  // With nothing selected, a step right enters at the first item and a step left at the last.
  int next = selection < 0 ? (step > 0 ? 0 : count - 1) : selection + step;
  if (next < 0 || next >= count) {
    if (!spinner->Wraps()) return;
    // Adding count first keeps the remainder from being negative: of five items, -1 becomes 4 and
    // 5 becomes 0.
    next = (next + count) % count;
  }
  // A single item that wraps lands on itself, which is no change to report.
  if (next == selection) return;
  selection = next;
  if ((Style() & LBS_NOTIFY) != 0) Notify(LBN_SELCHANGE);
}

}  // namespace corv::device
