/*
 * Runs a program as a child process with its error output appended to a log file, and lets a test
 * wait for text in that log. The constructor starts the child, Stop ends it and keeps its status,
 * and the destructor calls Stop, so the child is not left running.
 */
#include "support/AnnouncerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "device/system/process/Spawn.h"
#include "support/WaitUntil.h"

namespace corv::test {

AnnouncerProcess::AnnouncerProcess(const std::filesystem::path& program,
                                   const std::filesystem::path& config, std::filesystem::path log)
    : log(std::move(log)) {
  device::SpawnPlan plan;
  plan.program = program.string();
  plan.arguments = {plan.program, "--config", config.string()};
  plan.files = {{0, "/dev/null", O_RDONLY},
                {1, "/dev/null", O_WRONLY},
                {2, this->log.string(), O_WRONLY | O_CREAT | O_APPEND, 0644}};
  device::Spawned started = device::Spawn(plan);
  if (started.error != 0) throw std::runtime_error("cannot start " + plan.program);
  pid = started.pid;
}

AnnouncerProcess::~AnnouncerProcess() { Stop(); }

int AnnouncerProcess::Stop() {
  // A pid of 0 means already stopped: the kept status is returned, and kill is not called with 0,
  // which would signal this process's own group.
  if (pid == 0) return status;
  ::kill(pid, SIGTERM);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  pid = 0;
  // A child ended by SIGTERM, number 15, gives 128 + 15 = 143.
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
  return WaitUntil(
      [&] {
        std::string now = Log();
        std::size_t found = 0;
        // Going on one character further counts overlapping finds too.
        for (std::size_t at = now.find(text); at != std::string::npos;
             at = now.find(text, at + 1)) {
          ++found;
        }
        return found >= count;
      },
      limit, std::chrono::milliseconds(20));
}

}  // namespace corv::test
