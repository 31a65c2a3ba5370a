/*
 * Converts a device program's first argument to UTF-16, ignoring any arguments after it.
 */
#include "device/system/process/ProgramCommandLine.h"

#include "text/Utf.h"

namespace corv::device {

std::u16string ProgramCommandLine(int argc, char** argv) {
  if (argc < 2 || argv == nullptr || argv[1] == nullptr) return {};
  return ToUtf16(argv[1]);
}

}  // namespace corv::device
