// Binding: what a deliverable takes from the device it runs on, and nothing more.
// A program's main or a library's exported entry point binds its process here; every
// other unit of a deliverable receives the contracts it uses, so that it builds and
// is tested without the device.
#pragma once

#include <string>

#include "device/system/Export.h"
#include "platform/Platform.h"

namespace corv::binding {

// Every contract of the device this process runs on, bound on first use.
CORV_SYSTEM_API const Platform& ThisPlatform();

// The command line the device started this program with (argv[1] as UTF-16; empty
// when the program got no argument).
CORV_SYSTEM_API std::u16string ThisCommandLine(int argc, char** argv);

}  // namespace corv::binding
