// Which loaded module (the program or a shared library) holds an address of this
// process, and its host file.
#pragma once

#include <filesystem>
#include <optional>

namespace corv::device {

struct LoadedModule {
  // True for the program itself, false for a shared library.
  bool isProgram = false;
  // The module's file on the host, absolute.
  std::filesystem::path file;
};

// The module whose loaded segments hold the address; none for an address outside
// every module.
std::optional<LoadedModule> FindLoadedModule(const void* address);

// The host file of the running program.
std::optional<std::filesystem::path> ProgramFile();

}  // namespace corv::device
