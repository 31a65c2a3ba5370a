// The module (program or shared library) that the calling code is linked into, and
// its device path. common is a static library linked into every deliverable, so
// ThisModule() names the deliverable that calls it.
#pragma once

#include <string>

#include "platform/Kernel.h"

namespace corv {

// An address inside the calling module, as the kernel's GetModuleFileNameW takes it.
HMODULE ThisModule();

// The device path of the module, read into a buffer of 260 characters as the
// deliverables do; empty when the kernel cannot tell it.
std::u16string ModulePath(Kernel& kernel, HMODULE module);

}  // namespace corv
