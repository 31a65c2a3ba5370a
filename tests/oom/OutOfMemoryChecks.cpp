#include "OutOfMemoryChecks.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/KernelHandle.h"

namespace corv::test {

bool MutexIsFree(Kernel& kernel, const char16_t* name) {
  DWORD waited = WAIT_FAILED;
  std::thread other([&] {
    NamedMutex mutex(kernel, name);
    waited = mutex.Wait(0);
  });
  other.join();
  return waited == WAIT_OBJECT_0;
}

JournalTail::JournalTail(const TempDevice& device) : file(device.Root().JournalFile()) {
  NewEvents();
}

std::vector<std::string> JournalTail::NewEvents() {
  std::vector<std::string> events;
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  for (std::string line; std::getline(in, line);) {
    if (in.eof()) break;  // a line still being written is read next time
    offset += line.size() + 1;
    nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    events.push_back(entry.is_object() ? entry.value("event", "") : "(unreadable line)");
  }
  return events;
}

}  // namespace corv::test
