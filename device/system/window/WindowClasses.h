// WindowClasses: the window classes of the process by name (compared without regard
// to case, as on the platform): those a program registers with its procedure, and
// the device's built-in ones, whose windows get a behaviour made for each.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/system/window/WindowBehaviour.h"
#include "platform/WindowManager.h"

namespace corv::device {

// Makes the behaviour of a new window of a built-in class; null fails the creation.
using BehaviourFactory =
    std::function<std::shared_ptr<WindowBehaviour>(HWND window, const CREATESTRUCTW& creation)>;

struct WindowClass {
  std::u16string name;
  // A registered class's procedure.
  WNDPROC procedure = nullptr;
  // A built-in class's behaviour.
  BehaviourFactory factory;
  bool isDialog = false;
  bool activatable = true;
};

class WindowClasses {
 public:
  // The atom of the new class; 0 when the name is taken.
  ATOM Register(WindowClass windowClass);
  std::optional<WindowClass> Find(std::u16string_view name) const;

 private:
  mutable std::mutex mutex;
  std::vector<WindowClass> classes;
};

}  // namespace corv::device
