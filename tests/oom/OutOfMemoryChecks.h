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

class JournalTail {
 public:
  explicit JournalTail(const TempDevice& device);

  // The names of the events journaled since the last call (or the making).
  std::vector<std::string> NewEvents();

 private:
  std::filesystem::path file;
  std::uintmax_t offset = 0;
};

}  // namespace corv::test
