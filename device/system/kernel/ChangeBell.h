// Doorbells between the processes of a device: a writer that changed shared data
// rings the bell of that data after its commit; a ChangeListener in any process of
// the device wakes within milliseconds and looks at the data again. A ring carries
// nothing but the bell's name, and several rings may arrive as one, so listeners keep
// their own record of what they have seen (a change log's last sequence number).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/UniqueResource.h"
#include "device/system/Export.h"

namespace corv::device {

// Rings the named bell of the device whose run/ folder is runDir; names are plain
// words ("messaging", "cedb-1a2b...").
CORV_SYSTEM_API void RingChangeBell(const std::filesystem::path& runDir, const std::string& name);

class CORV_SYSTEM_API ChangeListener {
 public:
  // onRing runs on the listener's own thread with the bell's name; it also runs
  // now and then without a ring, with an empty name, so that a ring lost with a
  // cleared run/ folder is caught up with.
  ChangeListener(std::filesystem::path runDir, std::function<void(const std::string&)> onRing);
  ~ChangeListener();
  ChangeListener(const ChangeListener&) = delete;
  ChangeListener& operator=(const ChangeListener&) = delete;

 private:
  void Run();

  std::filesystem::path runDir;
  std::function<void(const std::string&)> onRing;
  UniqueFd inotify;
  UniqueFd wakeRead;
  UniqueFd wakeWrite;
  std::thread thread;
};

}  // namespace corv::device
