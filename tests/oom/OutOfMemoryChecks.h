// What the out-of-memory tests look at after each run: whether a named mutex is
// free for another thread, and the device journal's entries written since the last
// look, so that a run of thousands of cases does not read the whole journal each time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Kernel.h"
#include "support/TempDevice.h"

namespace corv::test {

// Whether another thread of this process takes the mutex at once, as it can when
// no holder is left.
bool MutexIsFree(Kernel& kernel, const char16_t* name);

inline constexpr const char* kUnreadableLine = "(unreadable line)";

// How many of the entries are of the event.
std::size_t CountEvents(const std::vector<JournalEntry>& entries, const std::string& event);
// The "account" of each entry of the event, in order.
std::vector<std::string> AccountsOf(const std::vector<JournalEntry>& entries,
                                    const std::string& event);

class JournalTail {
 public:
  explicit JournalTail(const TempDevice& device);

  // The entries journaled since the last call (or the making); a line that is not
  // JSON comes as an entry of the event kUnreadableLine.
  std::vector<JournalEntry> NewEntries();

 private:
  std::filesystem::path file;
  std::uintmax_t offset = 0;
};

}  // namespace corv::test
