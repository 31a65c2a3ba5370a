// `corvdevice cedb` on volumes that cannot be read: it says why in one line and fails,
// rather than listing nothing.
#include <gtest/gtest.h>

#include "device/system/sqlite/Sqlite.h"
#include "store/NotificationStore.h"
#include "support/Corvdevice.h"
#include "support/DamagedVolume.h"
#include "support/DeviceFixture.h"

namespace corv {
namespace {

// Damages a notification volume on the host's disk and runs the cedb listing on it as a separate
// program. The fixture supplies the device and its folder. One test breaks the SQLite file itself
// in several places, the other a single record inside an otherwise sound file, and both require a
// failing exit code and a reason that names the volume.
class CedbVerbTest : public test::DeviceFixture {};

TEST_F(CedbVerbTest, AVolumeThatCannotBeReadFailsWithItsReason) {
  struct Case {
    const char* what;
    test::VolumeDamage damage;
    const char* reason;
  } cases[] = {
      {"damaged pages", test::VolumeDamage::PagesAfterTheFirst, "cannot be read"},
      {"a damaged schema after a good header", test::VolumeDamage::SchemaAfterTheHeader,
       "cannot be read"},
      {"a damaged header", test::VolumeDamage::Header, "is not a database volume"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives the file's bytes as damaged, which are compared with the file after the listing.
    std::string before = test::WriteNotificationVolume(*device, temp, c.damage);
    test::ProgramRun listed = test::Corvdevice(temp, {"cedb", "\\CVNotifications.vol"});
    EXPECT_NE(listed.exitCode, 0) << listed.err;
    // Nothing may be printed before the failure, or a partial listing could pass for a whole one.
    EXPECT_EQ(listed.out, "");
    EXPECT_TRUE(
        listed.err.starts_with("corvdevice: \\CVNotifications.vol " + std::string(c.reason)))
        << listed.err;
    EXPECT_EQ(listed.err.find('\n'), listed.err.size() - 1) << "one line: " << listed.err;
    EXPECT_EQ(test::ReadNotificationVolume(temp), before) << "the damaged file is left as it was";
  }
}

TEST_F(CedbVerbTest, ARecordThatCannotBeReadFailsTheListing) {
  test::WriteNotificationVolume(*device, temp, test::VolumeDamage::None);
  // The undamaged volume lists well first, so the later failure can come only from the broken
  // record.
  ASSERT_EQ(test::Corvdevice(temp, {"cedb", "\\CVNotifications.vol"}).exitCode, 0);
  std::int64_t broken = 0;
  {
    // The inner scope closes this connection before the program opens the same file.
    auto volume = device::SqliteDatabase::Open(*temp.Root().ToHostPath(kNotificationVolume), false);
    ASSERT_TRUE(volume) << volume.ErrorMessage();
    // Only the property bytes of one record change, and the file stays a valid database, so the
    // failure has to come from reading that record.
    auto damage = volume->Prepare(
        "UPDATE records SET properties = x'40003403FF' WHERE oid = (SELECT min(oid) FROM records)");
    ASSERT_TRUE(damage && damage->Run());
    // The update leaves the oids alone, so the same query finds the record that was just broken.
    auto chosen = volume->Prepare("SELECT min(oid) FROM records");
    ASSERT_TRUE(chosen && chosen->Step() == SQLITE_ROW);
    broken = chosen->Int(0);
  }
  test::ProgramRun listed = test::Corvdevice(temp, {"cedb", "\\CVNotifications.vol"});
  EXPECT_NE(listed.exitCode, 0);
  EXPECT_EQ(listed.err, "corvdevice: record " + std::to_string(broken) +
                            " of \\CVNotifications.vol cannot be read\n");
}

}  // namespace
}  // namespace corv
