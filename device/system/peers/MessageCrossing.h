// Which window messages may cross to another process, and how: their arguments as
// they are (values and handles, which mean the same in every process of the device),
// a text carried to the receiver (WM_SETTEXT) or back to the sender (WM_GETTEXT),
// or not at all, for messages whose arguments point into the sender's memory.
#pragma once

#include "platform/WindowTypes.h"

namespace corv::device {

enum class MessageCrossing { Values, TextToReceiver, TextToSender, Refused };

MessageCrossing CrossingOf(UINT message);

}  // namespace corv::device
