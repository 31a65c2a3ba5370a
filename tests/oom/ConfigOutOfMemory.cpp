// The configuration program short of memory: a resource text is loaded whole or
// not at all for every failing allocation, and a licence that fits in memory once
// but not as text leaves the About dialog's field empty while the dialog works on.
#include <gtest/gtest.h>

#include "ThresholdAllocator.h"
#include "config/AboutDialog.h"
#include "config/ConfigResources.h"
#include "config/ResourceText.h"
#include "support/ConfigFixture.h"

namespace corv::test {
namespace {

using namespace corv::config;

class ConfigOutOfMemory : public ConfigFixture {};

TEST_F(ConfigOutOfMemory, AResourceTextIsLoadedWholeOrNotAtAll) {
  const std::optional<std::u16string> whole =
      LoadResourceString(*platform.resources, Module(), kNoAccountString);
  ASSERT_TRUE(whole && !whole->empty());
  EXPECT_GT(RunAtEveryThreshold([&](long allowed) {
              SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
              std::optional<std::u16string> loaded;
              ArmedRun run = RunArmed(allowed, [&] {
                loaded = LoadResourceString(*platform.resources, Module(), kNoAccountString);
              });
              if (loaded) {
                EXPECT_EQ(*loaded, *whole);
              }
              EXPECT_EQ(loaded.has_value(), !run.refused);
              return run;
            }),
            0);
}

TEST_F(ConfigOutOfMemory, ALicenceTooLargeToShowLeavesTheFieldEmpty) {
  // Read whole it fits; its text, two bytes a character, does not. (A licence that
  // fits is shown by the licence tests of the dialog.)
  constexpr std::size_t kLicenceBytes = 1024 * 1024;
  PutFile(u"\\Program Files\\Corvane\\License.txt", std::string(kLicenceBytes, 'L'));
  auto shownWithin = [&](std::size_t largest) {
    AboutDialog about(platform, Module(), kProgramPath);
    std::size_t shown = 0;
    ThresholdAllocator limit(-1, largest);
    INT_PTR result = RunDialog(about, kAboutDialog, kAboutCaption, [&](KeyDriver& keys) {
      shown = ParseDump(keys.Dump()).Text(kLicenseField).size();
      keys.Press("soft1");
    });
    EXPECT_EQ(result, IDOK) << "the dialog closes with its soft key";
    return shown;
  };
  EXPECT_EQ(shownWithin(kLicenceBytes + kLicenceBytes / 2), 0u);
}

}  // namespace
}  // namespace corv::test
