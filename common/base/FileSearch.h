// The owner of a folder search (FindFirstFileW), closed with FindClose.
#pragma once

#include <string>

#include "base/UniqueResource.h"
#include "platform/Files.h"

namespace corv {

struct FileSearchTraits {
  using Handle = HANDLE;
  Files* files = nullptr;
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  void Close(HANDLE handle) const { files->FindClose(handle); }
};
using FileSearch = UniqueResource<FileSearchTraits>;

// Starts a search for the pattern; the first match is in found when the owner is valid.
inline FileSearch FindFirstFile(Files& files, const std::u16string& pattern,
                                WIN32_FIND_DATAW* found) {
  return FileSearch(files.FindFirstFileW(pattern.c_str(), found), FileSearchTraits{&files});
}

}  // namespace corv
