/*
 * Keeps the run's one device in a function-local static, so its destructor runs at normal process
 * exit.
 */
#include "FuzzDevice.h"

namespace corv::fuzz {

FuzzDevice& TheDevice() {
  static FuzzDevice device;
  return device;
}

}  // namespace corv::fuzz
