// AnnounceLog: corvannounce's log, one line an event ("2026-12-25T07:50:01.123Z info
// Work: ..."), to stderr or appended to a file; lines below the chosen level are left
// out. Safe from every thread; never carries a password.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace corv::announce {

enum class LogLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };

class AnnounceLog {
 public:
  // level is "error", "warning", "info" or "debug"; file empty for stderr.
  static Result<std::unique_ptr<AnnounceLog>> Open(const std::string& level,
                                                   const std::string& file);

  void Write(LogLevel level, std::string_view line);
  void Error(std::string_view line) { Write(LogLevel::Error, line); }
  void Warning(std::string_view line) { Write(LogLevel::Warning, line); }
  void Info(std::string_view line) { Write(LogLevel::Info, line); }
  void Debug(std::string_view line) { Write(LogLevel::Debug, line); }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const {
      if (file != stderr) std::fclose(file);
    }
  };
  AnnounceLog(LogLevel level, std::FILE* file) : level(level), file(file) {}

  LogLevel level;
  std::mutex mutex;
  std::unique_ptr<std::FILE, FileCloser> file;
};

}  // namespace corv::announce
