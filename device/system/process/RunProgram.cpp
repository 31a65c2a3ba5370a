/*
 * Runs a program with its output and error streams sent to two temporary files, waits for it to
 * end, then reads the files back. Because the streams go to files and not pipes, the child cannot
 * block on a full pipe while this process only waits. The files are unlinked when RunProgram
 * returns, on failure too.
 */
#include "device/system/process/RunProgram.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "device/system/process/Spawn.h"

namespace corv::device {
namespace {

// A file that takes one stream of the program, removed afterwards.
class CaptureFile {
 public:
  CaptureFile() {
    path = (std::filesystem::temp_directory_path() / "corvane-run-XXXXXX").string();
    // mkstemp replaces the X's in path itself, so path names the real file from here on. The
    // descriptor is not needed: the child opens the file by its path.
    int fd = ::mkstemp(path.data());
    if (fd < 0) {
      path.clear();
    } else {
      ::close(fd);
    }
  }
  ~CaptureFile() {
    if (!path.empty()) ::unlink(path.c_str());
  }
  bool Made() const { return !path.empty(); }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  const std::string& Path() const { return path; }
  std::string Read() const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path;
};

}  // namespace

Result<ProgramRun> RunProgram(const std::string& program,
                              const std::vector<std::string>& arguments) {
  CaptureFile out;
  CaptureFile err;
  if (!out.Made() || !err.Made()) return Error{"cannot make files for what " + program + " prints"};
  SpawnPlan plan{.program = program, .arguments = {program}};
  plan.arguments.insert(plan.arguments.end(), arguments.begin(), arguments.end());
  plan.files = {{0, "/dev/null", O_RDONLY},
                {1, out.Path(), O_WRONLY | O_TRUNC},
                {2, err.Path(), O_WRONLY | O_TRUNC}};
  auto [pid, spawnError] = Spawn(plan);
  bool spawned = spawnError == 0;
  if (!spawned) return Error{"cannot start " + program};
  int status = 0;
  // A signal handler can interrupt the wait with EINTR while the child still runs, so the wait
  // starts again.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Error{"cannot wait for " + program};
  }
  ProgramRun run;
  // A program that exits with 3 gives 3; one ended by SIGKILL, signal 9, gives 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = out.Read();
  run.err = err.Read();
  return run;
}

}  // namespace corv::device
