/*
 * Keeps the process's window classes in a list behind a mutex, matching names without regard to
 * case and deriving each atom from the class's place in the list.
 */
#include "device/system/window/WindowClasses.h"

#include "text/WideText.h"

namespace corv::device {
namespace {

// Atoms of classes lie in the platform's range for them.
constexpr ATOM kFirstAtom = 0xC000;

}  // namespace

ATOM WindowClasses::Register(WindowClass windowClass) {
  std::lock_guard lock(mutex);
  for (const WindowClass& known : classes) {
    if (EqualsIgnoreCase(known.name, windowClass.name)) return 0;
  }
  classes.push_back(std::move(windowClass));
  // The first class gets 0xC000 and the third 0xC002.
  return static_cast<ATOM>(kFirstAtom + classes.size() - 1);
}

std::optional<WindowClass> WindowClasses::Find(std::u16string_view name) const {
  std::lock_guard lock(mutex);
  for (const WindowClass& known : classes) {
    // The caller gets a copy, usable after the lock is released.
    if (EqualsIgnoreCase(known.name, name)) return known;
  }
  return std::nullopt;
}

}  // namespace corv::device
