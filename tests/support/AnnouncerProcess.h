// AnnouncerProcess: corvannounce running with a configuration, its log (stderr) in a
// file; stopped by SIGTERM with the fixture, as systemd stops it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace corv::test {

class AnnouncerProcess {
 public:
  // program is the corvannounce to run; throws when it cannot start.
  AnnouncerProcess(const std::filesystem::path& program, const std::filesystem::path& config,
                   std::filesystem::path log);
  ~AnnouncerProcess();
  AnnouncerProcess(const AnnouncerProcess&) = delete;
  AnnouncerProcess& operator=(const AnnouncerProcess&) = delete;

  // Stops it; its exit status (128 plus the signal's number when a signal ended it).
  int Stop();
  std::string Log() const;
  // Waits until the log holds the text count times.
  bool WaitForLog(const std::string& text, std::size_t count = 1,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  std::filesystem::path log;
  pid_t pid = 0;
  int status = -1;
};

}  // namespace corv::test
