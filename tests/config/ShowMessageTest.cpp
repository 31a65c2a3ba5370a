// The program's message box with texts and captions from the string table or given
// as they are, strings longer than the first buffer included.
#include "config/ShowMessage.h"

#include <gtest/gtest.h>

#include "support/ConfigFixture.h"

namespace corv::test {
namespace {

const HINSTANCE kStrings = reinterpret_cast<HINSTANCE>(0x7D00);

const ModuleResources& Strings() {
  static const ModuleResources resources{
      .strings = {{1, u"Question?"},
                  {2, u"Title"},
                  {255, std::u16string(255, u'a')},
                  {256, std::u16string(600, u'b') + u"end"}},
  };
  return resources;
}

class ShowMessageTest : public ConfigFixture {
 protected:
  ShowMessageTest() { platform.resources->AttachModuleResources(kStrings, &Strings()); }

  int Show(LPCWSTR text, LPCWSTR caption, std::u16string_view title) {
    KeyDriver user(device->Windows(), device->Queues(), [&](KeyDriver& keys) {
      if (keys.WaitForWindow(title)) keys.Press("soft1");
    });
    return config::ShowMessage(platform, kStrings, nullptr, text, caption,
                               MB_YESNO | MB_ICONWARNING);
  }
};

TEST_F(ShowMessageTest, NumbersAreLoadedWholeAndTextsShownAsTheyAre) {
  EXPECT_EQ(Show(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(2), u"Title"), IDYES);
  EXPECT_EQ(Show(u"Plain text", u"Warning", u"Warning"), IDYES);
  EXPECT_EQ(Show(MAKEINTRESOURCEW(255), u"Warning", u"Warning"), IDYES);
  EXPECT_EQ(Show(MAKEINTRESOURCEW(256), u"Warning", u"Warning"), IDYES);
  // A caption of 0 is none of the program's: the box says "Error".
  EXPECT_EQ(Show(MAKEINTRESOURCEW(1), nullptr, u"Error"), IDYES);
  auto boxes = temp.Events("MessageBox");
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0]["text"], "Question?");
  EXPECT_EQ(boxes[0]["caption"], "Title");
  EXPECT_EQ(boxes[1]["text"], "Plain text");
  EXPECT_EQ(boxes[2]["text"], std::string(255, 'a'));
  EXPECT_EQ(boxes[3]["text"], std::string(600, 'b') + "end");
  EXPECT_EQ(boxes[4]["caption"], "Error");
}

}  // namespace
}  // namespace corv::test
