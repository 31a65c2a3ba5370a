/*
 * Appends events to a file as lines of JSON and reads them back. Captures form a per-thread stack
 * linked through outer, so they must be destroyed on the thread that made them, in reverse order.
 */
#include "device/system/files/Journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "base/UniqueResource.h"
#include "device/system/clock/DeviceClock.h"

namespace corv::device {
namespace {

thread_local JournalCapture* currentCapture = nullptr;

}  // namespace

JournalCapture::JournalCapture() : outer(currentCapture) { currentCapture = this; }

JournalCapture::~JournalCapture() { currentCapture = outer; }

Journal::Journal(std::filesystem::path file, DeviceClock& clock, std::string processName)
    : file(std::move(file)), clock(clock), processName(std::move(processName)) {}

void Journal::Write(std::string_view event, const Fields& fields) {
  Fields line = Fields::object();
  line["time"] = DeviceClock::FormatIso(clock.NowLocalTicks());
  line["event"] = std::string(event);
  line["process"] = processName;
  if (fields.is_object()) {
    // A field named time, event or process replaces the value set above but keeps its place in the
    // line.
    for (const auto& [name, value] : fields.items()) line[name] = value;
  }
  // The replace handler substitutes invalid UTF-8, where the default would throw.
  std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  text.push_back('\n');
  // Kept before the file is opened, so a capture has the entry even if the append fails.
  if (currentCapture != nullptr) currentCapture->entries.push_back(line);
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd) return;
  [[maybe_unused]] ssize_t written = ::write(fd.Get(), text.data(), text.size());
}

std::vector<Journal::Fields> ReadJournal(const std::filesystem::path& file) {
  std::vector<Journal::Fields> entries;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    auto entry = Journal::Fields::parse(line, nullptr, false);
    if (!entry.is_discarded()) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace corv::device
