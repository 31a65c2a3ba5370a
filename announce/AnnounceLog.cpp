/*
 * Writes stamped entries to stderr or to a file opened for appending. Open finds the level by
 * comparing its text with NameOf, which also supplies the name Write prints, so both always agree.
 * Write filters by level and prepares the whole entry first, then takes the mutex just for the
 * output.
 */
#include "announce/AnnounceLog.h"

#include <chrono>
#include <ctime>

namespace corv::announce {
namespace {

const char* NameOf(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return "error";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Info:
      return "info";
    case LogLevel::Debug:
      break;
  }
  return "debug";
}

}  // namespace

Result<std::unique_ptr<AnnounceLog>> AnnounceLog::Open(const std::string& level,
                                                       const std::string& file) {
  LogLevel chosen = LogLevel::Info;
  bool known = false;
  for (LogLevel each : {LogLevel::Error, LogLevel::Warning, LogLevel::Info, LogLevel::Debug}) {
    if (level == NameOf(each)) chosen = each, known = true;
  }
  // Qualified because inside this class plain Error names the logging method.
  if (!known) return corv::Error{"unknown log level " + level};
  std::FILE* out = stderr;
  if (!file.empty()) {
    out = std::fopen(file.c_str(), "a");
    if (out == nullptr) return corv::Error{"cannot open the log " + file};
  }
  return std::unique_ptr<AnnounceLog>(new AnnounceLog(chosen, out));
}

void AnnounceLog::Write(LogLevel of, std::string_view line) {
  // Greater values are less severe: with Warning (1) chosen, Info (2) is dropped and Error (0) is
  // written.
  if (of > level) return;
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  // A line break in what a server said would start a false line.
  std::string clean(line);
  for (char& c : clean) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::lock_guard lock(mutex);
  std::fprintf(file.get(), "%s.%03dZ %s %s\n", stamp, static_cast<int>(millis), NameOf(of),
               clean.c_str());
  // Flushed for each entry, so that a crash of the process does not lose lines still buffered.
  std::fflush(file.get());
}

}  // namespace corv::announce
