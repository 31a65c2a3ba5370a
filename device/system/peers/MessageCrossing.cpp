#include "device/system/peers/MessageCrossing.h"

#include "platform/MessageQueue.h"
#include "platform/WindowDialogs.h"

namespace corv::device {

MessageCrossing CrossingOf(UINT message) {
  switch (message) {
    case WM_SETTEXT:
      return MessageCrossing::TextToReceiver;
    case WM_GETTEXT:
      return MessageCrossing::TextToSender;
    case WM_NULL:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_CLOSE:
    case WM_GETTEXTLENGTH:
    case WM_SHOWWINDOW:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_COMMAND:
    case WM_HOTKEY:
    case BM_GETCHECK:
    case BM_SETCHECK:
    case BM_CLICK:
    case LB_SETCURSEL:
    case LB_GETCURSEL:
    case LB_GETCOUNT:
      return MessageCrossing::Values;
    // The date-time picker's own messages carry a time or a format by address.
    case DTM_GETSYSTEMTIME:
    case DTM_SETSYSTEMTIME:
    case DTM_SETFORMATW:
      return MessageCrossing::Refused;
    default:
      // A program's own messages cross as values, as the platform passes them; the
      // system's others may carry addresses.
      return message >= WM_USER ? MessageCrossing::Values : MessageCrossing::Refused;
  }
}

}  // namespace corv::device
