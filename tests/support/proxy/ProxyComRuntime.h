// ProxyComRuntime: a ComRuntime that forwards every call to an inner one. A test that fails one
// call derives from it and overrides that call alone.
#pragma once

#include "platform/Com.h"

namespace corv::test {

class ProxyComRuntime : public ComRuntime {
 public:
  explicit ProxyComRuntime(ComRuntime& inner) : inner(inner) {}

  HRESULT CoInitializeEx(void* reserved, DWORD flags) override {
    return inner.CoInitializeEx(reserved, flags);
  }
  void CoUninitialize() override { inner.CoUninitialize(); }

 protected:
  ComRuntime& inner;
};

}  // namespace corv::test
