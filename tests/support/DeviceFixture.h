// DeviceFixture: a test that runs on a fresh device, made as `corvdevice init` makes
// one, with this process bound to it from construction on, so that members of a
// derived fixture can use it.
#pragma once

#include <gtest/gtest.h>

#include "device/system/Device.h"
#include "support/TempDevice.h"

namespace corv::test {

class DeviceFixture : public testing::Test {
 protected:
  DeviceFixture() : device(&device::BindThisDevice(temp.Path(), "corv_tests")) {}

  TempDevice temp;
  device::Device* device;
};

}  // namespace corv::test
