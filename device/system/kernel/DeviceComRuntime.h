// DeviceComRuntime: each thread's entries into the component runtime, counted so that
// every CoInitializeEx has its CoUninitialize.
#pragma once

#include "device/system/Export.h"
#include "platform/Com.h"

namespace corv::device {

class CORV_SYSTEM_API DeviceComRuntime final : public ComRuntime {
 public:
  HRESULT CoInitializeEx(void* reserved, DWORD flags) override;
  void CoUninitialize() override;
};

}  // namespace corv::device
