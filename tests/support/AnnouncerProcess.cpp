#include "support/AnnouncerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace corv::test {

AnnouncerProcess::AnnouncerProcess(const std::filesystem::path& program,
                                   const std::filesystem::path& config, std::filesystem::path log)
    : log(std::move(log)) {
  std::string programText = program.string();
  std::string configText = config.string();
  char option[] = "--config";
  char* argv[] = {programText.data(), option, configText.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, this->log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  int error = ::posix_spawn(&pid, programText.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + programText);
}

AnnouncerProcess::~AnnouncerProcess() { Stop(); }

int AnnouncerProcess::Stop() {
  if (pid == 0) return status;
  ::kill(pid, SIGTERM);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  pid = 0;
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return status;
}

std::string AnnouncerProcess::Log() const {
  std::ifstream in(log, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool AnnouncerProcess::WaitForLog(const std::string& text, std::size_t count,
                                  std::chrono::milliseconds limit) const {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::string now = Log();
    std::size_t found = 0;
    for (std::size_t at = now.find(text); at != std::string::npos; at = now.find(text, at + 1)) ++found;
    if (found >= count) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace corv::test
