// What the screen's window library (corvdisplay.so, device/display) and the system
// library that loads it agree on: a plain C interface, so that the window library
// alone links SDL2 and is loaded only when a process shows its screen in a window.
#pragma once

#include <cstdint>

extern "C" {

// The phone's keys as the window library reports them; the order of PhoneKey.
enum CorvDisplayKey {
  kCorvDisplaySoft1,
  kCorvDisplaySoft2,
  kCorvDisplayBack,
  kCorvDisplayUp,
  kCorvDisplayDown,
  kCorvDisplayLeft,
  kCorvDisplayRight,
  kCorvDisplayAction,
  kCorvDisplayText,
};

struct CorvDisplayHooks {
  void* context;
  // Fills width x height pixels, rows from the top, 0xAARRGGBB, with the screen as it
  // stands; called on the window's thread.
  void (*draw)(void* context, std::uint32_t* pixels);
  // A key pressed in the window; text is the UTF-8 typed for kCorvDisplayText, else
  // null. Called on the window's thread, which waits for it.
  void (*key)(void* context, int key, const char* text);
};

// Opens the window, width x height pixels shown scale times as large, on a thread
// of its own that calls the hooks; null, with the reason in error, when it cannot.
typedef void* (*CorvDisplayOpenFunction)(const CorvDisplayHooks* hooks, int width, int height,
                                         int scale, char* error, int errorSize);
// Closes the window and ends its thread.
typedef void (*CorvDisplayCloseFunction)(void* display);
}
