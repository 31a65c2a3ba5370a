/*
 * Appends each event to the journal as one line of JSON, opening and closing the file around every
 * write. A failure to open or write is not reported.
 */
#include "device/system/Journal.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/UniqueResource.h"
#include "device/system/DeviceClock.h"

namespace corv::device {

Journal::Journal(std::filesystem::path file, DeviceClock& clock, std::string processName)
    : file(std::move(file)), clock(clock), processName(std::move(processName)) {}

void Journal::Write(std::string_view event, const Fields& fields) {
  Fields line = Fields::object();
  line["time"] = DeviceClock::FormatIso(clock.NowLocalTicks());
  line["event"] = std::string(event);
  line["process"] = processName;
  if (fields.is_object()) {
    // A field named time, event or process replaces the value set above.
    for (const auto& [name, value] : fields.items()) line[name] = value;
  }
  std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  text.push_back('\n');
  // O_APPEND puts the line at the file's current end, whichever process wrote last.
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd) return;
  [[maybe_unused]] ssize_t written = ::write(fd.Get(), text.data(), text.size());
}

}  // namespace corv::device
