// DialogBase's dialog procedure: results through DWL_MSGRESULT or directly, the
// current message around nested messages, the final hook, and what runs only when
// the map handled WM_INITDIALOG.
#include <gtest/gtest.h>

#include "support/DialogFixture.h"

namespace corv::test {
namespace {

// The single "%b" label shows whether prefixes were processed. The messages lie in the WM_APP
// range, which the system leaves to applications, so just the maps below give them a meaning. Most
// tests send them from inside DoModal and compare what comes back; the last one posts its message
// instead.
constexpr WORD kDialog = 700;
constexpr UINT kAsk = WM_APP + 1;
constexpr UINT kNested = WM_APP + 2;
constexpr UINT kLookUnhandled = WM_APP + 3;

const ModuleResources& Templates() {
  static const ModuleResources resources{
      .dialogs = {{.id = kDialog,
                   .caption = u"Procedure",
                   .style = WS_POPUP | WS_CAPTION | DS_SETFONT,
                   .cx = 114,
                   .cy = 40,
                   .fontFace = u"Segoe",
                   .pointSize = 9,
                   .items = {{5000, u"static", u"%bLabel", 2, 1, 110, 9, SS_LEFT}}}},
  };
  return resources;
}

class DialogBaseProcedureTest : public DialogFixture {
 protected:
  DialogBaseProcedureTest() { Attach(Templates()); }
};

TEST_F(DialogBaseProcedureTest, HandledResultsReachTheSender) {
  TestDialog::Map answers = [](TestDialog&, UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message == kAsk) {
      result = 42;
      return TRUE;
    }
    // WM_CTLCOLORSTATIC belongs to the few messages whose answer a dialog procedure returns as its
    // own value; for kAsk that value just says "handled" and the result travels in DWL_MSGRESULT.
    if (message == WM_CTLCOLORSTATIC) {
      result = 0x55;
      return TRUE;
    }
    return FALSE;
  };
  auto dialog = MakeDialog(
      [&](TestDialog& shown) {
        HWND window = shown.Window();
        EXPECT_EQ(windows.SendMessageW(window, kAsk, 0, 0), 42) << "through DWL_MSGRESULT";
        // Read before the colour message is sent, while the slot still holds the answer to kAsk.
        EXPECT_EQ(windows.GetWindowLongW(window, DWL_MSGRESULT), 42);
        EXPECT_EQ(windows.SendMessageW(window, WM_CTLCOLORSTATIC, 0, 0), 0x55) << "directly";
      },
      answers);
  dialog->DoModal(kDialog, nullptr);
}

TEST_F(DialogBaseProcedureTest, CurrentMessageIsRestoredAroundNestedMessages) {
  std::vector<UINT> current;
  TestDialog::Map nesting = [&](TestDialog& self, UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message == kAsk) {
      current.push_back(self.CurrentMessage()->message);
      // SendMessageW returns after the nested call has finished, so the next line sees what that
      // call left behind. It must be kAsk again, not kNested or null.
      windows.SendMessageW(self.Window(), kNested, 0, 0);
      current.push_back(self.CurrentMessage()->message);
      return TRUE;
    }
    if (message == kNested) {
      current.push_back(self.CurrentMessage()->message);
      return TRUE;
    }
    return FALSE;
  };
  auto dialog = MakeDialog(
      [&](TestDialog& shown) { windows.SendMessageW(shown.Window(), kAsk, 0, 0); }, nesting);
  dialog->DoModal(kDialog, nullptr);
  EXPECT_EQ(current, (std::vector<UINT>{kAsk, kNested, kAsk}));
  // With no message in progress after the run, there is no current message.
  EXPECT_EQ(dialog->CurrentMessage(), nullptr);
}

TEST_F(DialogBaseProcedureTest, FinalMessageComesOnceAfterTheWindowGoes) {
  HWND window = nullptr;
  // The handle is saved during the run because Window() is null afterwards; later it serves just
  // as a value to compare.
  auto dialog = MakeDialog([&](TestDialog& shown) { window = shown.Window(); });
  EXPECT_EQ(dialog->DoModal(kDialog, nullptr), IDOK);
  // Comparing the whole vector checks the number of calls as well as the handle: a second final
  // call would make it longer.
  EXPECT_EQ(dialog->finalMessages, (std::vector<HWND>{window}));
  EXPECT_EQ(dialog->Window(), nullptr);
  EXPECT_FALSE(windows.IsWindow(window));
}

TEST_F(DialogBaseProcedureTest, PrefixesAndFullScreenNeedTheMapToHandleInitDialog) {
  TestDialog dialog(platform, Module(),
                    [&](TestDialog& self, UINT message, WPARAM, LPARAM, LRESULT&) -> BOOL {
                      if (message == WM_INITDIALOG) {
                        // Posted, not sent, so the check runs from the message loop once
                        // WM_INITDIALOG has been dealt with. A check made right here would come
                        // too early to notice work done after the map returns.
                        queues.PostMessageW(self.Window(), kLookUnhandled, 0, 0);
                        return FALSE;
                      }
                      if (message == kLookUnhandled) {
                        EXPECT_EQ(Text(Item(self.Window(), 5000)), u"%bLabel");
                        // At 2 pixels a unit, 114 x 40 units give 228 x 80, placed 26 down: right
                        // edge 228, bottom 106. A full-screen dialog would reach 240 and 294.
                        EXPECT_EQ(ScreenRect(self.Window()), (RECT{0, 26, 228, 106}))
                            << "the template's own size";
                        // This map ends the dialog nowhere else, so the IDOK from DoModal also
                        // shows that the checks above were reached.
                        self.End(IDOK);
                        return TRUE;
                      }
                      return FALSE;
                    });
  EXPECT_EQ(dialog.DoModal(kDialog, nullptr), IDOK);
}

}  // namespace
}  // namespace corv::test
