// The sample dialog, with a control of every class, run modally and driven by the
// phone's keys from another thread, as a user would; its dumps show DialogBase's
// layout on the 240-pixel screen.
#include "support/SampleDialog.h"

#include <gtest/gtest.h>

#include "support/SampleResources.h"
#include "support/WindowFixture.h"

namespace corv::test {
namespace {

// The dialog as it opens. Dialog units are 2 pixels each way ("Segoe" 9 pt); the
// work area starts 26 pixels down. Labels and fields are stretched to 4..236;
// the focused edit field stands a pixel right of its label (5), the unfocused list
// box a pixel left (3); the spinner's arrows sit over the right end of their list
// box; the centred text (100 wide) is at (240 - 100) / 2 and the 8 x 8 picture at
// (240 - 8) / 2; the read-only text is stretched but never shifted.
constexpr const char* kOpened =
    "window \"Sample\" class=Dialog\n"
    "1100 static \"Name:\" 4,28 232x18 bold\n"
    "1101 edit \"\" 5,46 231x22 focused\n"
    "1102 static \"Colour \\\"A\\\\B\\\"\" 4,70 232x18 bold\n"
    "1103 listbox \"Red\" 3,88 233x20\n"
    "1104 msctls_updown32 \"Colour\" 224,88 12x20\n"
    "1105 button \"Remind me\" 4,112 232x20 bold\n"
    "1106 SysDateTimePick32 \"At: 22:00\" 4,134 232x22\n"
    "1107 static \"Centred\" 70,160 100x18\n"
    "1108 static \"\" 116,182 8x8\n"
    "1109 edit \"First line\\r\\nSecond line\" 4,210 232x40\n"
    "softkeys \"Done\" \"Menu\"\n";

// After typing a name, turning the spinner, checking the box and setting the time:
// the edit field and the list box are back a pixel left of their labels, and the
// focus rests on the read-only text, the last control that takes it, which stands a
// pixel right of the static before it (the picture) as every focused field does.
constexpr const char* kEdited =
    "window \"Sample\" class=Dialog\n"
    "1100 static \"Name:\" 4,28 232x18 bold\n"
    "1101 edit \"Ann\" 3,46 233x22\n"
    "1102 static \"Colour \\\"A\\\\B\\\"\" 4,70 232x18 bold\n"
    "1103 listbox \"Green\" 3,88 233x20\n"
    "1104 msctls_updown32 \"Colour\" 224,88 12x20\n"
    "1105 button \"Remind me\" 4,112 232x20 bold checked\n"
    "1106 SysDateTimePick32 \"At: 23:01\" 4,134 232x22\n"
    "1107 static \"Centred\" 70,160 100x18\n"
    "1108 static \"\" 116,182 8x8\n"
    "1109 edit \"First line\\r\\nSecond line\" 117,210 119x40 focused\n"
    "softkeys \"Done\" \"Menu\"\n";

class SampleDialogTest : public WindowFixture {
 protected:
  SampleDialogTest() { Attach(sample::Resources()); }
};

TEST_F(SampleDialogTest, RunsModallyDrivenByKeysAndDumpsItsLayout) {
  SampleDialog dialog(platform, Module());
  std::string opened;
  std::string edited;
  INT_PTR result = 0;
  {
    KeyDriver user(system, queues, [&](KeyDriver& keys) {
      if (!keys.WaitForWindow(u"Sample")) return;
      opened = keys.Dump();
      // Back erases in the edit field instead of ending the dialog.
      for (const char* key : {"text:Anx", "back", "text:n", "down", "right", "down", "action",
                              "down", "right", "action", "right", "down"}) {
        keys.Press(key);
      }
      // The pop-up menu opens and closes without a command.
      for (const char* key : {"soft2", "down", "back"}) keys.Press(key);
      edited = keys.Dump();
      keys.Press("soft1");
    });
    result = dialog.DoModal(sample::kDialog, nullptr);
  }
  EXPECT_EQ(opened, kOpened);
  EXPECT_EQ(edited, kEdited);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.values.name, u"Ann");
  EXPECT_EQ(dialog.values.colour, 1);
  EXPECT_EQ(dialog.colourChanges, 1);
  EXPECT_TRUE(dialog.values.remind);
  EXPECT_EQ(dialog.values.time.wHour, 23);
  EXPECT_EQ(dialog.values.time.wMinute, 1);
  EXPECT_EQ(dialog.Window(), nullptr) << "the window is gone after the run";
}

TEST_F(SampleDialogTest, PopupMenuItemChosenByKeysReachesTheDialog) {
  SampleDialog dialog(platform, Module());
  INT_PTR result = 0;
  {
    KeyDriver user(system, queues, [&](KeyDriver& keys) {
      if (!keys.WaitForWindow(u"Sample")) return;
      for (const char* key : {"soft2", "down", "action"}) keys.Press(key);
    });
    result = dialog.DoModal(sample::kDialog, nullptr);
  }
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(dialog.values.remind) << "Cancel keeps nothing";
}

}  // namespace
}  // namespace corv::test
