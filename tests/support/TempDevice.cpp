/*
 * Builds a device in a folder of its own under the host's temporary directory and reads its
 * journal back. Each query reads the journal file anew, and the waits repeat that query, so they
 * see entries that other processes add meanwhile. The destructor ends the device's processes
 * before it removes the folder they work in.
 */
#include "support/TempDevice.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "device/system/DeviceSetup.h"
#include "device/system/files/Journal.h"
#include "device/system/process/DeviceProcesses.h"
#include "support/WaitUntil.h"

namespace corv::test {

std::string FileContents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TempDevice::TempDevice(std::vector<std::u16string> accounts) {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place and creates the folder, so pattern then holds the
  // real path.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot create a temporary device");
  path = pattern;
  auto created = device::CreateDevice(
      device::DeviceRoot(path),
      device::DeviceSetupOptions{.replace = false, .accounts = std::move(accounts)});
  if (!created) {
    // A constructor that throws gets no destructor call, so the folder is removed here.
    std::filesystem::remove_all(path);
    throw std::runtime_error(created.ErrorMessage());
  }
}

TempDevice::~TempDevice() {
  // Programs a test started on the device end with it.
  device::EndDeviceProcesses(Root(), std::chrono::seconds(1));
  // With the error_code a failed removal is ignored; an exception leaving a destructor would end
  // the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::vector<JournalEntry> TempDevice::Journal() const {
  return device::ReadJournal(Root().JournalFile());
}

std::vector<JournalEntry> TempDevice::Events(const std::string& event) const {
  std::vector<JournalEntry> matching;
  for (auto& entry : Journal()) {
    if (entry.value("event", "") == event) matching.push_back(std::move(entry));
  }
  return matching;
}

bool TempDevice::WaitForJournal(
    const std::function<bool(const std::vector<JournalEntry>&)>& predicate,
    std::chrono::milliseconds limit) const {
  return WaitUntil([&] { return predicate(Journal()); }, limit, std::chrono::milliseconds(10));
}

bool TempDevice::WaitForEvents(const std::string& event, std::size_t count,
                               std::chrono::milliseconds limit) const {
  return WaitForJournal(
      [&](const std::vector<JournalEntry>& entries) {
        std::size_t seen = 0;
        // Entries from before the wait count too: to wait for a second event of a name, pass 2.
        for (const auto& entry : entries) seen += entry.value("event", "") == event;
        return seen >= count;
      },
      limit);
}

pid_t HostPid(const TempDevice& device) {
  std::ifstream in(device.Root().RunDir() / "host.pid");
  // Stays 0 when the file is missing or does not begin with a number.
  pid_t pid = 0;
  in >> pid;
  return pid;
}

}  // namespace corv::test
