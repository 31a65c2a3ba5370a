// The command line of a device program, as its main receives it: the device starts
// every program with the command line as its one argument.
#pragma once

#include <string>

#include "device/system/Export.h"

namespace corv::device {

// argv[1] as UTF-16; empty when the program got no argument.
CORV_SYSTEM_API std::u16string ProgramCommandLine(int argc, char** argv);

}  // namespace corv::device
