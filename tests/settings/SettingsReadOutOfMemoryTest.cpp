// The settings reader with the XML library's n-th allocation failing, for every n
// until a read needs no more: each read either gives every account or fails quietly
// (ReadResult::Failed, no account handed on), nothing is thrown past the reader, and
// nothing leaks (the sanitizer builds check that).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>

#include "settings/SettingsFile.h"
#include "support/DeviceFixture.h"

namespace corv::test {
namespace {

// Allocations of the XML library that may still succeed; negative for all of them.
long allocationsLeft = -1;

void* ThresholdAllocate(size_t size) {
  if (allocationsLeft == 0) return nullptr;
  if (allocationsLeft > 0) --allocationsLeft;
  return std::malloc(size);
}

// The library's allocator is the threshold one for the length of a scope.
struct ThresholdAllocator {
  explicit ThresholdAllocator(long allowed) {
    allocationsLeft = allowed;
    pugi::set_memory_management_functions(ThresholdAllocate, std::free);
  }
  ~ThresholdAllocator() {
    pugi::set_memory_management_functions(std::malloc, std::free);
    allocationsLeft = -1;
  }
};

class SettingsReadOutOfMemory : public DeviceFixture {
 protected:
  SettingsFile file{device->GetPlatform(), u"\\Program Files\\Corvane\\Corvane.exe"};
};

TEST_F(SettingsReadOutOfMemory, EveryFailingAllocationGivesAQuietFailure) {
  std::filesystem::create_directories(temp.Root().FsDir() / "Program Files" / "Corvane");
  std::vector<AccountEntry> entries;
  for (int i = 0; i < 30; ++i) {
    entries.push_back({u"Account " + std::u16string(1, u'A' + i % 26),
                       u"+49" + std::u16string(200, u'1'), std::u16string(300, u'x'),
                       std::vector<std::uint8_t>{1}, AccountMode::AutoReceive});
  }
  file.WriteAccounts(entries);

  int failed = 0;
  for (long allowed = 0;; ++allowed) {
    ASSERT_LT(allowed, 100000) << "a read that never succeeds";
    std::size_t handed = 0;
    ReadResult read = ReadResult::LockTimeout;
    {
      ThresholdAllocator threshold(allowed);
      EXPECT_NO_THROW(read = file.ReadAccounts(AccountSelection::AutoReceive, INFINITE,
                                               [&](const AccountSettings&) { ++handed; }))
          << "allocation " << allowed;
    }
    if (read == ReadResult::Success) {
      EXPECT_EQ(handed, entries.size()) << "allocation " << allowed;
      break;
    }
    EXPECT_EQ(read, ReadResult::Failed) << "allocation " << allowed;
    EXPECT_EQ(handed, 0u) << "allocation " << allowed;
    ++failed;
  }
  EXPECT_GT(failed, 0) << "no allocation of the library was made to fail";
}

}  // namespace
}  // namespace corv::test
