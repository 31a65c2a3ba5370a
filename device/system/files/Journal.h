// Journal: the device's record of what happened on it, DIR/journal.jsonl, one JSON
// object per line, appended by every process of the device. Each line is written by
// one append of the whole line, so lines of different processes never mix.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "device/system/Export.h"

namespace corv::device {

class DeviceClock;

class CORV_SYSTEM_API Journal {
 public:
  using Fields = nlohmann::ordered_json;

  Journal(std::filesystem::path file, DeviceClock& clock, std::string processName);

  // Appends {"time":...,"event":event,"process":...} followed by the fields, in the
  // order given. Failures to write are ignored: the journal never stops the device.
  void Write(std::string_view event, const Fields& fields = Fields::object());

  const std::string& ProcessName() const { return processName; }

 private:
  std::filesystem::path file;
  DeviceClock& clock;
  std::string processName;
};

// While one lives, what this thread writes to the journal is also kept in it, in
// order, so that a caller learns what a call it made set off (the SMS transport
// tells what the rule clients did with an SMS). Captures nest: the innermost keeps.
class CORV_SYSTEM_API JournalCapture {
 public:
  JournalCapture();
  ~JournalCapture();
  JournalCapture(const JournalCapture&) = delete;
  JournalCapture& operator=(const JournalCapture&) = delete;

  const std::vector<Journal::Fields>& Entries() const { return entries; }

 private:
  friend class Journal;
  JournalCapture* outer;
  std::vector<Journal::Fields> entries;
};

// Every line of a journal file, parsed; a line that is not JSON is passed over.
CORV_SYSTEM_API std::vector<Journal::Fields> ReadJournal(const std::filesystem::path& file);

}  // namespace corv::device
