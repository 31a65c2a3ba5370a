// Class identifiers as the registry writes them: read back in either letter case,
// and anything else refused.
#include "base/GuidText.h"

#include <gtest/gtest.h>

#include "platform/Mapi.h"

namespace corv::test {
namespace {

TEST(GuidText, WritesAndReadsThePlatformsForm) {
  EXPECT_EQ(GuidToText(IID_IMailRuleClient), u"{96D2552D-B83B-4B48-8E89-DCC26512DBA4}");
  EXPECT_EQ(GuidToText(IID_IClassFactory), u"{00000001-0000-0000-C000-000000000046}");
  auto read = GuidFromText(u"{96d2552d-b83b-4b48-8e89-dcc26512dba4}");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, IID_IMailRuleClient);
  for (const char16_t* bad :
       {u"", u"96D2552D-B83B-4B48-8E89-DCC26512DBA4", u"{96D2552D-B83B-4B48-8E89-DCC26512DBA}",
        u"{96D2552D+B83B-4B48-8E89-DCC26512DBA4}", u"{96D2552D-B83B-4B48-8E89-DCC26512DBAG}"}) {
    EXPECT_FALSE(GuidFromText(bad)) << std::u16string(bad).size();
  }
}

}  // namespace
}  // namespace corv::test
