// Every text that the templates of the configuration program's three dialogs and of
// the viewer carry, and the texts the programs put beside them (the spinners'
// choices, the pickers' times in the device's locale, the soft keys and menus), is
// drawn whole on the phone's 240-pixel screen: each one measured by the screen's
// text engine against the box it is drawn in.
#include <gtest/gtest.h>

#include "base/SystemNames.h"
#include "config/AboutDialog.h"
#include "config/ConfigResources.h"
#include "config/OptionsDialog.h"
#include "device/system/window/WindowSystem.h"
#include "support/ConfigFixture.h"
#include "text/Utf.h"
#include "viewer/NotificationDialog.h"
#include "viewer/ViewerResources.h"

namespace corv::test {
namespace {

using namespace corv::config;

const HINSTANCE kViewerModule = reinterpret_cast<HINSTANCE>(0x7E00);

class TemplateTextsTest : public ConfigFixture {
 protected:
  TemplateTextsTest() {
    platform.resources->AttachModuleResources(kViewerModule, &viewer::ViewerResources());
  }

  // Draws the foreground window as the screen shows it and keeps every text cut off.
  void Look(KeyDriver& keys, const std::string& what) {
    keys.Dump();  // the keys pressed so far are handled
    std::optional<device::ScreenImage> image = device->Windows().Draw(keys.Foreground());
    ASSERT_TRUE(image) << what;
    for (const std::u16string& text : image->cutTexts)
      cut.push_back(what + ": \"" + ToUtf8(text) + "\"");
    ++looked;
  }

  std::vector<std::string> cut;
  int looked = 0;
};

TEST_F(TemplateTextsTest, EveryTextStandsWholeInItsBoxInEachLocale) {
  for (const char* locale : {"en-US", "en-GB", "de-DE"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(device->Config().Update([&](device::DeviceSettings& s) { s.locale = locale; }));
    std::string in = std::string(" (") + locale + ")";
    RunMainDialog([&](KeyDriver& keys) {
      Look(keys, "main dialog" + in);
      // Each of the four modes in the mode spinner.
      keys.Press("down");
      for (int mode = 0; mode < 4; ++mode) {
        keys.Press("right");
        Look(keys, "main dialog, mode " + std::to_string(mode) + in);
      }
      keys.Press("soft2");
      Look(keys, "main dialog's menu" + in);
      keys.Press("back");
      keys.Press("back");
    });
    AboutDialog about(platform, Module(), kProgramPath);
    RunDialog(about, kAboutDialog, kAboutCaption, [&](KeyDriver& keys) {
      Look(keys, "About" + in);
      keys.Press("soft1");
    });
    OptionsDialog options(platform, Module(), kProgramPath);
    RunDialog(options, kOptionsDialog, kOptionsCaption, [&](KeyDriver& keys) {
      keys.Press("action");  // the sleep window's pickers come alive
      Look(keys, "Options" + in);
      keys.Press("soft2");
    });
    viewer::NotificationDialog notification(platform, kViewerModule);
    KeyDriver user(device->Windows(), device->Queues(), [&](KeyDriver& keys) {
      if (!keys.WaitForWindow(names::kViewerCaption)) return;
      Look(keys, "viewer" + in);
      keys.Press("back");
    });
    notification.DoModal(viewer::kNotificationDialog, nullptr);
  }
  EXPECT_EQ(looked, 3 * 9) << "every screen was drawn";
  EXPECT_TRUE(cut.empty()) << "cut off:\n" << testing::PrintToString(cut);
}

}  // namespace
}  // namespace corv::test
