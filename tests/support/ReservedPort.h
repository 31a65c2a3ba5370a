// ReservedPort: a loopback TCP port kept for one owner while it lives, so that a
// server stopped and started again finds its port free. It is chosen below the
// kernel's range for outgoing connections and port-0 listeners, which the kernel
// hands out to nobody unasked, and held by a socket bound to a name of the port in
// the abstract namespace, which every test process of the project honours: the name
// is the machine's only while its owner lives, and leaves no file behind.
#pragma once

#include "base/UniqueResource.h"

namespace corv::test {

class ReservedPort {
 public:
  // Throws when no port is free.
  ReservedPort();

  int Number() const { return number; }

 private:
  int number = 0;
  UniqueFd claim;
};

}  // namespace corv::test
