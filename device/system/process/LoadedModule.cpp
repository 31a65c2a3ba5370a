/*
 * Finds the module that holds an address by walking the loaded modules with dl_iterate_phdr.
 * FindLoadedModule hands a Search through the walk's data pointer, and Visit fills it; the
 * program's own path comes from ProgramFile.
 */
#include "device/system/process/LoadedModule.h"

#include <link.h>

#include <cstdint>
#include <system_error>
#include <utility>

namespace corv::device {
namespace {

struct Search {
  std::uintptr_t address = 0;
  bool first = true;
  std::optional<LoadedModule> found;
};

// dl_iterate_phdr names the program first, with an empty name.
int Visit(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  bool isProgram = std::exchange(search->first, false);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    // The end is exclusive: a module loaded at 0x7000 with a segment at 0x1000 of size 0x200 holds
    // 0x8000 to 0x81FF.
    if (search->address < start || search->address >= start + segment.p_memsz) continue;
    if (isProgram) {
      if (auto file = ProgramFile()) search->found = LoadedModule{true, *file};
    } else if (info->dlpi_name != nullptr && *info->dlpi_name != 0) {
      std::error_code error;
      auto file = std::filesystem::absolute(info->dlpi_name, error);
      if (!error) search->found = LoadedModule{false, file};
    }
    // A nonzero result ends the walk, even when no file could be named; found is then empty.
    return 1;
  }
  return 0;
}

}  // namespace

std::optional<LoadedModule> FindLoadedModule(const void* address) {
  Search search;
  search.address = reinterpret_cast<std::uintptr_t>(address);
  dl_iterate_phdr(Visit, &search);
  return search.found;
}

std::optional<std::filesystem::path> ProgramFile() {
  std::error_code error;
  auto file = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return file;
}

}  // namespace corv::device
