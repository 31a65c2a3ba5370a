// Doorbells between processes: a listener hears the rings of its own device's
// bells, from its first moment on, and leaves the working folder alone.
#include "device/system/kernel/ChangeBell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include "support/TempDevice.h"

namespace corv::device {
namespace {

TEST(ChangeBell, AListenerHearsARingMadeRightAfterItStarted) {
  test::TempDevice temp;
  std::mutex mutex;
  std::condition_variable rung;
  std::set<std::string> heard;
  bool bellsHereBefore = std::filesystem::exists("bells");
  {
    ChangeListener listener(temp.Root().RunDir(), [&](const std::string& name) {
      std::lock_guard lock(mutex);
      heard.insert(name);
      rung.notify_all();
    });
    RingChangeBell(temp.Root().RunDir(), "cedb-test");
    std::unique_lock lock(mutex);
    // Its looks without a ring come with an empty name; only a heard ring names the bell.
    EXPECT_TRUE(
        rung.wait_for(lock, std::chrono::seconds(5), [&] { return heard.count("cedb-test") > 0; }));
  }
  EXPECT_EQ(std::filesystem::exists("bells"), bellsHereBefore)
      << "the listener watches the device's bells, not a folder of the working folder";
}

}  // namespace
}  // namespace corv::device
