/*
 * Lets a test judge a run by its traces: a mutex is probed from a second thread, and journal
 * entries are read on from a remembered byte offset, then counted or listed by event.
 */
#include "OutOfMemoryChecks.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/KernelHandle.h"

namespace corv::test {

bool MutexIsFree(Kernel& kernel, const char16_t* name) {
  DWORD waited = WAIT_FAILED;
  // A mutex can be taken again by the thread that owns it, so a probe on the calling thread would
  // miss a lock it still holds.
  std::thread other([&] {
    NamedMutex mutex(kernel, name);
    waited = mutex.Wait(0);
  });
  other.join();
  return waited == WAIT_OBJECT_0;
}

std::size_t CountEvents(const std::vector<JournalEntry>& entries, const std::string& event) {
  return static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(),
                    [&](const JournalEntry& entry) { return entry.value("event", "") == event; }));
}

std::vector<std::string> AccountsOf(const std::vector<JournalEntry>& entries,
                                    const std::string& event) {
  std::vector<std::string> accounts;
  for (const JournalEntry& entry : entries) {
    // An entry without an account adds an empty string, so the gap shows.
    if (entry.value("event", "") == event) accounts.push_back(entry.value("account", ""));
  }
  return accounts;
}

JournalTail::JournalTail(const TempDevice& device) : file(device.Root().JournalFile()) {
  // Moves the offset past the complete lines already there.
  NewEntries();
}

std::vector<JournalEntry> JournalTail::NewEntries() {
  std::vector<JournalEntry> entries;
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  for (std::string line; std::getline(in, line);) {
    if (in.eof()) break;  // a line still being written is read next time
    // Counts the newline getline drops: a 7-byte line advances the offset by 8.
    offset += line.size() + 1;
    // With exceptions off, bad JSON gives a discarded value, which is no object.
    JournalEntry entry = JournalEntry::parse(line, nullptr, false);
    entries.push_back(entry.is_object() ? std::move(entry)
                                        : JournalEntry{{"event", kUnreadableLine}});
  }
  return entries;
}

}  // namespace corv::test
