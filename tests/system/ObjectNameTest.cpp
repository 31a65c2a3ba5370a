// The file names of device-wide object names: safe for any text, distinct for
// distinct names, short for long ones.
#include "device/system/kernel/ObjectName.h"

#include <gtest/gtest.h>

#include <set>

namespace corv::device {
namespace {

// An escape is a percent sign and four upper-case hex digits of one UTF-16 unit, so a slash (0x2F)
// becomes %002F. Working by unit lets even a lone surrogate through. The percent sign is escaped
// too, which keeps a name that already contains %002F apart from one with a slash.
TEST(ObjectName, KeepsSafeCharactersAndEscapesTheRest) {
  struct Case {
    std::u16string name;
    std::string stem;
  } cases[] = {
      {u"{266CB5A0-253F-4d4f-AB01-B368E16C4FB5}", "mutex-{266CB5A0-253F-4d4f-AB01-B368E16C4FB5}"},
      {u"SYSTEM/ShellAPIReady", "mutex-SYSTEM%002FShellAPIReady"},
      {u"..", "mutex-.."},
      {u"a\\b c%", "mutex-a%005Cb%0020c%0025"},
      {u"caf\u00e9", "mutex-caf%00E9"},
      {std::u16string(1, u'\xD800'), "mutex-%D800"},
      {u"", "mutex-"},
  };
  for (const Case& c : cases) EXPECT_EQ(ObjectFileStem("mutex", c.name), c.stem);
}

TEST(ObjectName, DistinctNamesGetDistinctFilesOfBoundedLength) {
  // Longer than the 200 allowed below, so names that differ only after these 300 characters must
  // still get different stems.
  const std::u16string longPrefix(300, u'x');
  const std::u16string names[] = {
      u"SYSTEM/ShellAPIReady",
      u"SYSTEM%002FShellAPIReady",
      u"SYSTEM\\ShellAPIReady",
      longPrefix + u"1",
      longPrefix + u"2",
      std::u16string(400, u'\u00e9'),
      longPrefix,
  };
  std::set<std::string> stems;
  for (const auto& name : names) {
    std::string stem = ObjectFileStem("event", name);
    EXPECT_LE(stem.size(), 200u);
    EXPECT_EQ(stem.find('/'), std::string::npos);
    // insert reports false for a stem already in the set, which means two names collided.
    EXPECT_TRUE(stems.insert(stem).second) << stem;
  }
}

}  // namespace
}  // namespace corv::device
