// What every part of the background service works with: the device's contracts and
// the service library's own device path, from which it finds its companion files
// (the settings file, the viewer, the default sound). It lives as long as the worker
// that uses it.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace corv {

struct ServiceContext {
  const Platform& platform;
  // The library's device path, e.g. "\Program Files\Corvane\CorvSvc.dll".
  std::u16string libraryPath;
};

}  // namespace corv
