/*
 * Keeps a date and time, a flag for "no date" and the part being edited, and rewrites the window
 * text through Show after each change to what is displayed. Programs set the value by message; the
 * arrow keys go through Turn and digits through TypeDigit, which both work on the current part.
 * Show also refreshes the spans that ActiveField hands out, so they fit the text last shown.
 */
#include "device/system/window/controls/DateTimePicker.h"

#include "device/system/clock/Calendar.h"
#include "device/system/window/controls/DateTimeFormat.h"
#include "platform/Clock.h"
#include "platform/WindowDialogs.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

// The format of a picker that was given none, by its style.
std::u16string_view DefaultFormat(DWORD style) {
  // The time style is made of several bits, so all of them must be set; a test for any bit would
  // also accept other styles.
  if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return u"h:mm:ss tt";
  if ((style & DTS_LONGDATEFORMAT) != 0) return u"dddd, MMMM dd, yyyy";
  return u"M/d/yyyy";
}

}  // namespace

DateTimePicker::DateTimePicker(WindowServices& services, HWND window) : Control(services, window) {
  if (services.clock != nullptr) {
    services.clock->GetLocalTime(&time);
  } else {
    // Without a clock the picker starts at midnight on Saturday, January 1, 2000; the third value
    // is the day of the week.
    time = SYSTEMTIME{2000, 1, 6, 1, 0, 0, 0, 0};
  }
}

LRESULT DateTimePicker::Handle(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      Show();
      return 0;
    case DTM_SETFORMATW:
      format = std::u16string(WideView(reinterpret_cast<LPCWSTR>(lParam)));
      Show();
      return TRUE;
    case DTM_SETSYSTEMTIME: {
      if (wParam == GDT_NONE) {
        if ((Style() & DTS_SHOWNONE) == 0) return FALSE;
        none = true;
        Show();
        return TRUE;
      }
      const auto* next = reinterpret_cast<const SYSTEMTIME*>(lParam);
      // A refused value leaves the old time and the "no date" state untouched.
      if (wParam != GDT_VALID || next == nullptr || !TicksFromFields(*next)) return FALSE;
      time = *next;
      none = false;
      Show();
      return TRUE;
    }
    case DTM_GETSYSTEMTIME: {
      auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
      if (out == nullptr) return GDT_ERROR;
      // With no date set, the caller's structure is not written.
      if (none) return static_cast<LRESULT>(GDT_NONE);
      *out = time;
      return static_cast<LRESULT>(GDT_VALID);
    }
    case WM_SETFOCUS:
      part = Part::Hour;
      typedCount = 0;
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_LEFT) Turn(-1);
      if (wParam == VK_RIGHT) Turn(1);
      if (wParam == VK_TACTION) {
        part = part == Part::Hour ? Part::Minute : Part::Hour;
        typedCount = 0;
      }
      return 0;
    case WM_CHAR:
      if (wParam >= u'0' && wParam <= u'9') TypeDigit(static_cast<int>(wParam - u'0'));
      return 0;
    default:
      return Default(message, wParam, lParam);
  }
}

void DateTimePicker::Show() {
  // With no date nothing is formatted, so the old spans are cleared first and ActiveField comes
  // out empty.
  spans = TimeFieldSpans{};
  StoreText(none ? std::u16string()
                 : FormatDateTime(format.empty() ? DefaultFormat(Style()) : format, time, &spans));
}

FieldSpan DateTimePicker::ActiveField() const {
  return part == Part::Hour ? spans.hour : spans.minute;
}

void DateTimePicker::Turn(int step) {
  typedCount = 0;
  if (part == Part::Hour) {
    // Adding 24 keeps the sum from going negative: hour 0 turned left is 23. Minutes wrap
    // likewise, 59 to 0, without moving the hour.
    time.wHour = static_cast<WORD>((time.wHour + 24 + step) % 24);
  } else {
    time.wMinute = static_cast<WORD>((time.wMinute + 60 + step) % 60);
  }
  none = false;
  Show();
}

void DateTimePicker::TypeDigit(int digit) {
  int limit = part == Part::Hour ? 24 : 60;
  int value = digit;
  // A second digit joins the first only if the result stays in range; otherwise it starts over.
  // For the hour, 1 then 7 gives 17, but 2 then 5 gives 5, since 25 is too large.
  if (typedCount == 1 && typed * 10 + digit < limit) {
    value = typed * 10 + digit;
    typedCount = 2;
  } else {
    typedCount = 1;
  }
  typed = value;
  if (part == Part::Hour) {
    time.wHour = static_cast<WORD>(value);
  } else {
    time.wMinute = static_cast<WORD>(value);
  }
  none = false;
  Show();
  // Two digits complete the hour; the minute comes next.
  if (typedCount == 2) {
    // The next digit starts a new number, so typing 0, 9, 3, 0 from the hour sets 09:30.
    typedCount = 0;
    if (part == Part::Hour) part = Part::Minute;
  }
}

}  // namespace corv::device
