#include "base/ThisModule.h"

#include "platform/Files.h"

// Every module has its own __dso_handle, hidden inside it; its address lies in the
// module that this file is linked into.
extern "C" __attribute__((visibility("hidden"))) void* __dso_handle;

namespace corv {

HMODULE ThisModule() { return reinterpret_cast<HMODULE>(&__dso_handle); }

std::u16string ModulePath(Kernel& kernel, HMODULE module) {
  char16_t buffer[MAX_PATH] = {};
  DWORD length = kernel.GetModuleFileNameW(module, buffer, MAX_PATH);
  if (length == 0) return {};
  // A path cut to fit gives the full size back; its NUL ends the text one earlier.
  return std::u16string(buffer, length < MAX_PATH ? length : MAX_PATH - 1);
}

}  // namespace corv
