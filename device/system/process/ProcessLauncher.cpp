/*
 * Turns a device path and a command line into a running host process. Start checks the file,
 * builds the environment, spawns the program, takes a pidfd for it and notes it for
 * DeviceProcesses, in that order. A failure at any step returns a platform code and leaves started
 * untouched. The launcher keeps only a reference to the device root, which must outlive it.
 */
#include "device/system/process/ProcessLauncher.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "device/system/process/DeviceProcesses.h"
#include "device/system/process/LoadedModule.h"
#include "device/system/process/Spawn.h"
#include "platform/ErrorCodes.h"
#include "text/Utf.h"

extern char** environ;

namespace corv::device {
namespace {

// Only its address matters: it lies inside this system library.
void InsideSystemLibrary() {}

std::string SystemLibraryFolder() {
  auto module = FindLoadedModule(reinterpret_cast<const void*>(&InsideSystemLibrary));
  if (!module) return {};
  std::error_code error;
  // Resolves symbolic links, so the result is the folder where the library really lies; on an
  // error the folder is used as the loader named it.
  auto folder = std::filesystem::weakly_canonical(module->file, error).parent_path();
  return error ? module->file.parent_path().string() : folder.string();
}

// The C library's own declaration lacks C linkage for C++ callers on some hosts.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

DWORD SpawnError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_FORMAT;
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace

ProcessLauncher::ProcessLauncher(const DeviceRoot& root) : root(root) {}

DWORD ProcessLauncher::Start(std::u16string_view devicePath, std::u16string_view commandLine,
                             Started& started,
                             const std::function<void(const std::u16string&)>& starting) const {
  auto host = root.ToHostPath(devicePath);
  if (!host) return ERROR_INVALID_NAME;
  struct stat status {};
  if (::stat(host->c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  }
  // stat follows links, so a link to a regular file passes, while a folder is refused here before
  // anything is spawned.
  if (!S_ISREG(status.st_mode)) return ERROR_ACCESS_DENIED;
  // Converting back from the host path gives the path that the program, the callback and the note
  // all receive, rather than the caller's spelling.
  auto normalised = root.ToDevicePath(*host);
  if (!normalised) return ERROR_INVALID_NAME;

  // The command line is passed as one argument and is present even when empty, so the program
  // finds it at index 1.
  SpawnPlan plan{.program = host->string(),
                 .arguments = {host->string(), ToUtf8(commandLine)},
                 .environment = Environment(*normalised)};
  // Runs before the spawn, so it has also been called when the spawn then fails.
  if (starting) starting(*normalised);
  auto [pid, error] = Spawn(plan);
  if (error != 0) return SpawnError(error);
  UniqueFd pidfd(PidfdOpen(pid));
  if (!pidfd) {
    // Without a pidfd the child could be neither waited for nor reaped later.
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  NoteDeviceProcess(root, pid, *normalised);
  started.pid = pid;
  started.pidfd = std::move(pidfd);
  return ERROR_SUCCESS;
}

std::vector<std::string> ProcessLauncher::Environment(const std::u16string& devicePath) const {
  std::vector<std::string> environment;
  std::string libraryPath = SystemLibraryFolder();
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view variable(*entry);
    // Inherited values are dropped because this process may itself be a device program; kept, they
    // would stand before the ones added below, and a lookup would find them first.
    if (StartsWith(variable, "CORVANE_DEVICE=") || StartsWith(variable, "CORVANE_MODULE_PATH=")) {
      continue;
    }
    if (StartsWith(variable, "LD_LIBRARY_PATH=")) {
      std::string_view inherited = variable.substr(std::string_view("LD_LIBRARY_PATH=").size());
      // An empty entry would stand for the working folder; none is ever added.
      if (!inherited.empty()) {
        // With the library in /opt/lib and "/a:/b" inherited, this gives "/opt/lib:/a:/b", so the
        // device's own library is found first. Without a library folder no leading colon is
        // written.
        libraryPath += (libraryPath.empty() ? "" : ":") + std::string(inherited);
      }
      continue;
    }
    environment.emplace_back(variable);
  }
  std::error_code error;
  // Made absolute so that the value holds whatever working folder the program uses; if that fails,
  // the root is passed as it is.
  std::filesystem::path device = std::filesystem::absolute(root.Root(), error);
  environment.push_back("CORVANE_DEVICE=" + (error ? root.Root() : device).string());
  environment.push_back("CORVANE_MODULE_PATH=" + ToUtf8(devicePath));
  if (!libraryPath.empty()) environment.push_back("LD_LIBRARY_PATH=" + libraryPath);
  return environment;
}

}  // namespace corv::device
