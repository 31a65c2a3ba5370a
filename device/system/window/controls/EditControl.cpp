/*
 * Edits the window's text in place: the text stays with the window, while the control holds the
 * selection, the first visible line and the length limit. Typed characters pass the filters in
 * Type and then, like EM_REPLACESEL, go through ReplaceSelection, which checks limit and width,
 * stores the text and moves the caret. The caret is a selection whose start and end are equal.
 * Lines works out the wrapping afresh on each call, and the up and down keys scroll by its answer.
 */
#include "device/system/window/controls/EditControl.h"

#include <algorithm>

#include "device/system/screen/Screen.h"
#include "device/system/screen/TextMeasure.h"
#include "device/system/window/DeviceWindowManager.h"
#include "platform/WindowDialogs.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

// A position given by a program: -1 (or anything past the end) means the end.
std::size_t Position(WPARAM value, std::size_t length) {
  // The signed view turns an all-ones value into -1, so a selection from 0 to -1 covers the whole
  // text.
  auto position = static_cast<std::intptr_t>(value);
  if (position < 0 || static_cast<std::size_t>(position) > length) return length;
  return static_cast<std::size_t>(position);
}

}  // namespace

bool EditControl::TakesArrow(WPARAM key) {
  if ((Style() & ES_MULTILINE) == 0) return false;
  // An arrow is taken only while there is a line to scroll to; with 10 lines and 4 shown, down
  // works until the first line is 6.
  TextLines lines = Lines();
  if (key == VK_UP) return lines.first > 0;
  return key == VK_DOWN && lines.first + lines.shown < lines.count;
}

RECT EditControl::TextArea(bool scrolls) {
  RECT client{};
  services.windows.GetClientRect(window, &client);
  RECT area{client.left + screen::kFieldPadding, client.top + screen::kFieldPadding,
            client.right - screen::kFieldPadding, client.bottom - screen::kFieldPadding};
  // The scroll bar takes the place of the right padding, not room beside it.
  if (scrolls) area.right = client.right - screen::kScrollBarWidth;
  return area;
}

EditControl::TextLines EditControl::Lines() {
  TextLines lines;
  LOGFONTW font = Font();
  std::u16string text = Text();
  // At least 1, because the height is divided by it below.
  int lineHeight = std::max(1, services.measure.FontBaseUnits(font).height);
  RECT area = TextArea(false);
  lines.shown = std::max<int>(1, (area.bottom - area.top) / lineHeight);
  lines.count = services.measure.WrappedLines(font, text, area.right - area.left);
  if (lines.count > lines.shown) {
    // The scroll bar takes room from the text, which may wrap once more.
    lines.scrolls = true;
    area = TextArea(true);
    lines.count = services.measure.WrappedLines(font, text, area.right - area.left);
  }
  // The stored line may be out of date after the text got shorter, so it is brought back into
  // range here: 10 lines with 4 shown allow 0 to 6.
  lines.first = std::clamp(firstLine, 0, std::max(0, lines.count - lines.shown));
  return lines;
}

LRESULT EditControl::Handle(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: {
      LRESULT result = Default(message, wParam, lParam);
      // The control's own edits use StoreText and do not come here, so typing keeps its caret and
      // scroll position.
      selectionStart = selectionEnd = 0;
      firstLine = 0;
      return result;
    }
    case WM_SETFOCUS:
      selectionStart = selectionEnd = Text().size();
      Notify(EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Notify(EN_KILLFOCUS);
      return 0;
    case WM_CHAR:
      Type(static_cast<char16_t>(wParam));
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_LEFT && selectionEnd > 0) {
        selectionStart = selectionEnd = selectionEnd - 1;
      } else if (wParam == VK_RIGHT) {
        selectionStart = selectionEnd = std::min(selectionEnd + 1, Text().size());
      } else if (TakesArrow(wParam)) {
        // Starts from the line in range, not from the stored one, so the first press already moves
        // the view.
        firstLine = Lines().first + (wParam == VK_DOWN ? 1 : -1);
      }
      return 0;
    case EM_GETSEL:
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(selectionStart);
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(selectionEnd);
      // The result has 16 bits for each position; the pointers receive the wider values.
      return static_cast<LRESULT>(
          MAKELONG(static_cast<WORD>(selectionStart), static_cast<WORD>(selectionEnd)));
    case EM_SETSEL: {
      std::size_t length = Text().size();
      // A start of -1 removes the selection and leaves the caret where it is.
      if (static_cast<std::intptr_t>(wParam) == -1) {
        selectionStart = selectionEnd = std::min(selectionEnd, length);
        return 0;
      }
      std::size_t start = Position(wParam, length);
      std::size_t end = Position(static_cast<WPARAM>(lParam), length);
      // The ends may come in either order: 5 and 2 select 2 to 5.
      selectionStart = std::min(start, end);
      selectionEnd = std::max(start, end);
      return 0;
    }
    case EM_REPLACESEL:
      ReplaceSelection(WideView(reinterpret_cast<LPCWSTR>(lParam)), false);
      return 0;
    case EM_LIMITTEXT:
      // A new limit does not shorten text that is already there.
      limit = wParam == 0 ? 0x7FFFFFFE : static_cast<std::size_t>(wParam);
      return 0;
    case EM_SETREADONLY: {
      DWORD style = Style();
      style = wParam != 0 ? (style | ES_READONLY) : (style & ~ES_READONLY);
      services.windows.SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style));
      return TRUE;
    }
    default:
      return Default(message, wParam, lParam);
  }
}

void EditControl::Type(char16_t character) {
  DWORD style = Style();
  // Read-only stops typing alone; EM_REPLACESEL still changes the text.
  if ((style & ES_READONLY) != 0) return;
  if (character == VK_BACK) {
    // Without a selection, backspace selects the character before the caret and then deletes it
    // like any selection; at the start of the text nothing is selected.
    if (selectionStart == selectionEnd && selectionStart > 0) --selectionStart;
    ReplaceSelection(u"", true);
    return;
  }
  bool multiLine = (style & ES_MULTILINE) != 0;
  if (character == u'\n' || character == u'\r') {
    // Either line-end character is stored as the pair; a single-line control drops it.
    if (multiLine) ReplaceSelection(u"\r\n", true);
    return;
  }
  if (character < 0x20) return;
  if ((style & ES_NUMBER) != 0 && (character < u'0' || character > u'9')) return;
  ReplaceSelection(std::u16string_view(&character, 1), true);
}

void EditControl::ReplaceSelection(std::u16string_view text, bool byUser) {
  std::u16string current = Text();
  // The text may have changed since the selection was set, so both ends are cut to its length
  // before substr uses them.
  selectionEnd = std::min(selectionEnd, current.size());
  selectionStart = std::min(selectionStart, selectionEnd);
  // With "hello" and 1 to 3 selected, inserting "a" gives "halo" and puts the caret at 2.
  std::u16string next = current.substr(0, selectionStart);
  next.append(text);
  next.append(current.substr(selectionEnd));
  // Only growth is refused, so text over the limit can still be shortened. A refusal leaves text
  // and selection as they were.
  if (next.size() > current.size() && (next.size() > limit || !Fits(next))) {
    Notify(EN_MAXTEXT);
    return;
  }
  StoreText(next);
  selectionStart = selectionEnd = selectionStart + text.size();
  // Text and caret are in place before the parent hears of the change, as its handler may read or
  // set them. Edits made by a program, and those that leave the text the same, are not announced.
  if (byUser && next != current) Notify(EN_CHANGE);
}

bool EditControl::Fits(const std::u16string& text) {
  DWORD style = Style();
  // Text that can scroll sideways or wrap has no width limit.
  if ((style & (ES_AUTOHSCROLL | ES_MULTILINE)) != 0) return true;
  RECT client;
  services.windows.GetClientRect(window, &client);
  return services.measure.TextWidth(Font(), text) <= client.right;
}

}  // namespace corv::device
