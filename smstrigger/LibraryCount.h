// The library's count of living objects and server locks; the library may be
// unloaded only while it is 0. Changed by interlocked operations from any thread.
#pragma once

#include "platform/Types.h"

namespace corv {

class LibraryCount {
 public:
  static void Raise();
  static void Lower();
  static LONG Current();
};

}  // namespace corv
