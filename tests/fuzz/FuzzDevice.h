// FuzzDevice: one fresh device for the whole run of a fuzz target, made as
// `corvdevice init` makes one, with the process bound to it; removed at exit.
#pragma once

#include "device/system/Device.h"
#include "support/TempDevice.h"

namespace corv::fuzz {

class FuzzDevice {
 public:
  FuzzDevice() : device(device::BindThisDevice(temp.Path(), "corv_fuzz")) {}
  ~FuzzDevice() { device::UnbindThisDevice(); }
  FuzzDevice(const FuzzDevice&) = delete;
  FuzzDevice& operator=(const FuzzDevice&) = delete;

  test::TempDevice temp;
  device::Device& device;
};

// Made on first use.
FuzzDevice& TheDevice();

}  // namespace corv::fuzz
