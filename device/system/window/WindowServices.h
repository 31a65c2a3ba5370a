// WindowServices: the parts of the window system that its windows' behaviours use,
// handed to each behaviour when its window is made. They all belong to one
// WindowSystem, which outlives every window.
#pragma once

namespace corv {
class Clock;
}

namespace corv::device {

class DeviceMessageQueue;
class DeviceWindowManager;
class DeviceGdi;
class DeviceResources;
class DeviceDialogManager;
class DevicePhoneShell;
class TextMeasure;
class Journal;

struct WindowServices {
  DeviceMessageQueue& queues;
  DeviceWindowManager& windows;
  DeviceGdi& gdi;
  DeviceResources& resources;
  DeviceDialogManager& dialogs;
  DevicePhoneShell& shell;
  TextMeasure& measure;
  // The device's clock, for a new date-time picker's value; may be null.
  Clock* clock;
  // The device's journal, where the shell records what the user answered; may be null.
  Journal* journal;
};

}  // namespace corv::device
