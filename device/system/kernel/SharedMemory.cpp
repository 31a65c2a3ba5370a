/*
 * Wraps mmap and munmap in a move-only owner. Both factories map readable, writable shared memory
 * and differ in what backs it: a run file, grown first if it is too short, or nothing. A null data
 * pointer marks an object that owns no mapping.
 */
#include "device/system/kernel/SharedMemory.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "device/system/kernel/RunFile.h"

namespace corv::device {

Result<SharedMemory> SharedMemory::MapFile(const std::filesystem::path& file, std::size_t size) {
  auto fd = OpenRunFile(file);
  if (!fd) return Error{fd.ErrorMessage()};
  struct stat status {};
  if (::fstat(fd->Get(), &status) != 0) {
    return Error{"cannot read " + file.string() + ": " + std::strerror(errno)};
  }
  // Only grows: asked for 8 bytes, an empty file becomes 8 long and a 16-byte one stays as it is.
  // Touching a mapped page wholly past the file's end would raise SIGBUS.
  if (static_cast<std::size_t>(status.st_size) < size &&
      ::ftruncate(fd->Get(), static_cast<off_t>(size)) != 0) {
    return Error{"cannot size " + file.string() + ": " + std::strerror(errno)};
  }
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd->Get(), 0);
  if (data == MAP_FAILED) return Error{"cannot map " + file.string() + ": " + std::strerror(errno)};
  // The mapping stays valid once the descriptor is closed.
  return SharedMemory(data, size);
}

Result<SharedMemory> SharedMemory::Anonymous(std::size_t size) {
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return Error{"cannot map memory: " + std::string(std::strerror(errno))};
  return SharedMemory(data, size);
}

// The source is left null, so its destructor does not unmap what moved here.
SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    if (data != nullptr) ::munmap(data, size);
    data = std::exchange(other.data, nullptr);
    size = std::exchange(other.size, 0);
  }
  return *this;
}

SharedMemory::~SharedMemory() {
  if (data != nullptr) ::munmap(data, size);
}

}  // namespace corv::device
