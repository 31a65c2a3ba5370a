/*
 * Loads a device file into one string with a single read, sized beforehand. A failed open, size
 * query, allocation or read gives none, and the handle's owner closes the file on each return.
 */
#include "base/WholeFile.h"

#include <new>

#include "base/KernelHandle.h"
#include "platform/Files.h"

namespace corv {

std::optional<std::string> ReadWholeFile(const Platform& platform, std::u16string_view path,
                                         DWORD shareMode) {
  Files& files = *platform.files;
  std::u16string name(path);
  KernelHandle file =
      OwnHandle(*platform.kernel, files.CreateFileW(name.c_str(), GENERIC_READ, shareMode, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  DWORD high = 0;
  DWORD size = files.GetFileSize(file.Get(), &high);
  if (size == INVALID_FILE_SIZE || high != 0) return std::nullopt;
  std::string bytes;
  try {
    bytes.assign(size, '\0');
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  DWORD read = 0;
  // An empty file skips the read and gives an empty string, not none.
  if (size > 0 &&
      (!files.ReadFile(file.Get(), bytes.data(), size, &read, nullptr) || read != size)) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace corv
