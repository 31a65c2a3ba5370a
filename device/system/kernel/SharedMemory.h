// SharedMemory: an owned mapping of a few bytes that can be shared: of a file in the
// device's run/ folder (seen by every process that maps it) or anonymous (this
// process only). Unmapped when destroyed.
#pragma once

#include <cstddef>
#include <filesystem>

#include "base/Result.h"

namespace corv::device {

class SharedMemory {
 public:
  // Maps the first size bytes of the file, creating the file or growing it (with
  // zeros) as needed.
  static Result<SharedMemory> MapFile(const std::filesystem::path& file, std::size_t size);
  // Maps size zeroed bytes that no other process sees.
  static Result<SharedMemory> Anonymous(std::size_t size);

  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  ~SharedMemory();

  void* Data() const { return data; }

 private:
  SharedMemory(void* data, std::size_t size) : data(data), size(size) {}
  void* data = nullptr;
  std::size_t size = 0;
};

}  // namespace corv::device
