// ProxyScheduler: a Scheduler that forwards every call to an inner one. A test that fails one
// call derives from it and overrides that call alone.
#pragma once

#include "platform/Services.h"

namespace corv::test {

class ProxyScheduler : public Scheduler {
 public:
  explicit ProxyScheduler(Scheduler& inner) : inner(inner) {}

  BOOL CeRunAppAtTime(LPCWSTR applicationName, const SYSTEMTIME* localTime) override {
    return inner.CeRunAppAtTime(applicationName, localTime);
  }

 protected:
  Scheduler& inner;
};

}  // namespace corv::test
