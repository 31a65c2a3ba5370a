// SharedLibrary: the owner of a host library loaded with dlopen, closed with dlclose.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "base/Result.h"
#include "base/UniqueResource.h"

namespace corv::device {

struct SharedLibraryTraits {
  using Handle = void*;
  static void* Invalid() { return nullptr; }
  static bool IsValid(void* library) { return library != nullptr; }
  void Close(void* library) const { ::dlclose(library); }
};
using SharedLibrary = UniqueResource<SharedLibraryTraits>;

// Loads the library with all its symbols bound now, kept to itself.
inline Result<SharedLibrary> LoadSharedLibrary(const std::filesystem::path& file) {
  SharedLibrary library(::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library) {
    const char* reason = ::dlerror();
    return Error{"cannot load " + file.string() + ": " + (reason != nullptr ? reason : "unknown")};
  }
  return library;
}

}  // namespace corv::device
