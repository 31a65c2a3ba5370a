#include "support/Corvdevice.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "text/Utf.h"

extern char** environ;

namespace corv::test {

std::string BuiltFile(const std::string& name) { return std::string(CORVANE_BIN_DIR) + "/" + name; }

CommandResult Corvdevice(const TempDevice& device, const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {BuiltFile("corvdevice"), "--device", device.Path().string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  CommandResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (failed == 0 && open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  close(out[0]);
  close(err[0]);
  if (failed != 0) throw std::runtime_error("cannot run corvdevice");
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void InstallOnDevice(const TempDevice& device, const std::string& builtName,
                     const std::u16string& devicePath) {
  auto host = device.Root().ToHostPath(devicePath);
  if (!host) throw std::runtime_error(host.ErrorMessage());
  std::filesystem::create_directories(host->parent_path());
  std::filesystem::copy_file(BuiltFile(builtName), *host,
                             std::filesystem::copy_options::overwrite_existing);
}

RunningDevice::RunningDevice(const TempDevice& device) : device(device) {
  CommandResult started = Corvdevice(device, {"start"});
  if (started.exitCode != 0) throw std::runtime_error("device did not start: " + started.err);
}

RunningDevice::~RunningDevice() { Corvdevice(device, {"stop"}); }

}  // namespace corv::test
