// TempDevice: a fresh device folder for one test, removed afterwards, and ways to
// read and wait on its journal.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "device/system/files/DeviceRoot.h"

namespace corv::test {

using JournalEntry = nlohmann::ordered_json;

// The bytes of a host file; empty when it cannot be read.
std::string FileContents(const std::filesystem::path& file);

class TempDevice {
 public:
  // Creates a device as `corvdevice init` does: fs/, run/, device.json, an empty
  // journal, the registry with the device's own keys, and the message stores with
  // one per account.
  explicit TempDevice(std::vector<std::u16string> accounts = {});
  ~TempDevice();
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;

  const std::filesystem::path& Path() const { return path; }
  device::DeviceRoot Root() const { return device::DeviceRoot(path); }

  // Every journal line so far, parsed.
  std::vector<JournalEntry> Journal() const;
  // The journal entries with the given event name.
  std::vector<JournalEntry> Events(const std::string& event) const;
  // Waits until predicate holds for the journal, up to the time limit; gives whether
  // it did.
  bool WaitForJournal(const std::function<bool(const std::vector<JournalEntry>&)>& predicate,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Waits until count events of that name are in the journal.
  bool WaitForEvents(const std::string& event, std::size_t count,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  std::filesystem::path path;
};

}  // namespace corv::test
