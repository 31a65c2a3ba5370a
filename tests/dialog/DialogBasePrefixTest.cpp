// DialogBase's label prefix codes and its bold font, on a real template run through
// the window system.
#include <gtest/gtest.h>

#include "support/DialogFixture.h"
#include "text/Utf.h"

namespace corv::test {
namespace {

// The four templates cover different needs. The prefix one carries the whole case table, and the
// plain one has no code at all. The fontless one repeats the table without DS_SETFONT, so its
// controls get no font from the template. The filled one pairs a coded label with fields whose
// text arrives at start-up. The callback given to MakeDialog runs inside DoModal while the window
// exists, so window state is checked there and object lifetime after DoModal returns.
constexpr WORD kPrefixDialog = 400;
constexpr WORD kPlainDialog = 401;
constexpr WORD kFontlessDialog = 402;
constexpr WORD kFilledDialog = 403;

// A label longer than any fixed text buffer.
const std::u16string kLongLabel = u"%b" + std::u16string(300, u'L') + u"end";

// One row pairs a template text with the state expected once the dialog is up: "%b%w Word" must
// show " Word", be bold and be listed in Fixed(). Text, weight and fixing are separate columns
// because a consumed code may change neither of the other two, as "%xLabel" shows.
struct PrefixCase {
  const char16_t* text;
  const char16_t* shown;
  bool bold;
  bool fixed;
};

// Each case is one label of the template, at id 1000 + its index.
const PrefixCase kCases[] = {
    {u"%b", u"", true, false},                 // an empty bold label
    {u"%", u"%", false, false},                // shorter than two characters
    {u"%b%w Word", u" Word", true, true},      // both codes; the space stays
    {u"%b%", u"%", true, false},               // a "%" at the end is not consumed
    {u"%xLabel", u"Label", false, false},      // another letter: consumed, no effect
    {u"Cost 5%b", u"Cost 5%b", false, false},  // a "%" further on is not a code
    {u"%%b", u"b", false, false},              // "%%" is a code of its own
    {u"%w%x%bAll", u"All", true, true},
    {u"Plain", u"Plain", false, false},
};

// Without DS_SETFONT in the style, the face and point size filled in here give the controls no
// font; the fontless dialog relies on that.
DialogResource PrefixTemplate(WORD id, DWORD style) {
  DialogResource dialog{.id = id,
                        .caption = u"Prefixes",
                        .style = style,
                        .cx = 114,
                        .cy = 116,
                        .fontFace = u"Segoe",
                        .pointSize = 9};
  short y = 1;
  WORD control = 1000;
  for (const PrefixCase& each : kCases) {
    // The id advances in step with the table, so row 2 becomes control 1002 and a test finds a
    // label as 1000 plus its row. The table must stay at 100 rows or fewer, or a label would take
    // id 1100 from the check box.
    dialog.items.push_back({control++, u"static", each.text, 2, y, 110, 9, SS_LEFT});
    // Labels are 9 units high on a pitch of 10, so the nine rows start at 1, 11 and so on to 81,
    // and the check box follows at 91. The sum is an int, hence the cast back to short.
    y = static_cast<short>(y + 10);
  }
  // "%b" works on check boxes too.
  dialog.items.push_back({1100, u"button", u"%bCheck", 2, y, 110, 10, BS_AUTOCHECKBOX});
  return dialog;
}

const ModuleResources& Templates() {
  // Being a function-local static, the table is built at the first call, after the file's global
  // kLongLabel has been set up, and the returned reference stays valid for every later test.
  static const ModuleResources resources{
      .dialogs = {PrefixTemplate(kPrefixDialog, WS_POPUP | WS_CAPTION | DS_SETFONT),
                  {.id = kPlainDialog,
                   .caption = u"Plain",
                   .style = WS_POPUP | DS_SETFONT,
                   .cx = 114,
                   .cy = 30,
                   .fontFace = u"Segoe",
                   .pointSize = 9,
                   .items = {{1000, u"static", u"No codes", 2, 1, 110, 9, SS_LEFT}}},
                  PrefixTemplate(kFontlessDialog, WS_POPUP | WS_CAPTION),
                  {.id = kFilledDialog,
                   .caption = u"Filled",
                   .style = WS_POPUP | DS_SETFONT,
                   .cx = 114,
                   .cy = 60,
                   .fontFace = u"Segoe",
                   .pointSize = 9,
                   .items = {{1000, u"static", kLongLabel, 2, 1, 110, 9, SS_LEFT},
                             {1001, u"edit", u"", 2, 11, 110, 12, ES_AUTOHSCROLL},
                             {1002, u"edit", u"", 2, 24, 110, 12, ES_AUTOHSCROLL},
                             {1003, u"edit", u"", 2, 37, 110, 12, ES_AUTOHSCROLL}}}},
  };
  return resources;
}

// A Gdi that forwards to the device's own, with failures a test switches on.
class FailingGdi final : public Gdi {
 public:
  // The wrapped Gdi is held by reference and must outlive this object.
  explicit FailingGdi(Gdi& real) : real(real) {}
  HGDIOBJ GetStockObject(int index) override {
    // The switch covers every stock index, so no other stock font can step in for the one refused.
    return noStockFont ? nullptr : real.GetStockObject(index);
  }
  int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) override {
    return real.GetObjectW(object, size, buffer);
  }
  HFONT CreateFontIndirectW(const LOGFONTW* font) override {
    // Counted before the failure check, so refused attempts are included: one refusal and one
    // success make 2.
    ++creations;
    // A countdown rather than a flag: with 1, the first call returns null and the second reaches
    // the real device.
    if (failingCreations > 0) {
      --failingCreations;
      return nullptr;
    }
    return real.CreateFontIndirectW(font);
  }
  BOOL DeleteObject(HGDIOBJ object) override { return real.DeleteObject(object); }

  int failingCreations = 0;
  bool noStockFont = false;
  int creations = 0;

 private:
  Gdi& real;
};

class DialogBasePrefixTest : public DialogFixture {
 protected:
  DialogBasePrefixTest() { Attach(Templates()); }
};

TEST_F(DialogBasePrefixTest, CodesChangeTextFontAndFixedControls) {
  auto dialog = MakeDialog([&](TestDialog& shown) {
    HWND window = shown.Window();
    for (std::size_t index = 0; index < std::size(kCases); ++index) {
      const PrefixCase& each = kCases[index];
      HWND label = Item(window, static_cast<int>(1000 + index));
      SCOPED_TRACE(testing::Message() << "template text " << ToUtf8(each.text));
      // Codes are taken in pairs from the front: "%w%x%bAll" loses three pairs and shows "All",
      // while "%b%" loses one pair and keeps the single "%" that is left.
      EXPECT_EQ(Text(label), each.shown);
      EXPECT_EQ(FontWeight(label), each.bold ? FW_BOLD : FW_NORMAL);
      EXPECT_EQ(shown.Fixed().contains(label), each.fixed);
    }
    EXPECT_EQ(Text(Item(window, 1100)), u"Check");
    EXPECT_EQ(FontWeight(Item(window, 1100)), FW_BOLD);
  });
  EXPECT_EQ(dialog->DoModal(kPrefixDialog, nullptr), IDOK);
}

TEST_F(DialogBasePrefixTest, TextsTheDialogPutsInAreNeverReadAsCodes) {
  // What the dialog's own start-up puts into its fields, as a saved filter would be.
  const std::u16string filled[] = {u"%bfoo", u"%w%zbar", u"%b" + std::u16string(400, u'x')};
  // The texts hold a bold code, a fixing code and a 402-character string, so both misread codes
  // and cut-off text would show. The lambda refers to the array by reference, which works because
  // DoModal returns before the array goes out of scope.
  TestDialog::Map fill = [&](TestDialog& shown, UINT message, WPARAM, LPARAM, LRESULT&) -> BOOL {
    if (message == WM_INITDIALOG) {
      for (int index = 0; index < 3; ++index) {
        windows.SetWindowTextW(Item(shown.Window(), 1001 + index), filled[index].c_str());
      }
    }
    return FALSE;
  };
  auto dialog = MakeDialog(
      [&](TestDialog& shown) {
        HWND window = shown.Window();
        for (int index = 0; index < 3; ++index) {
          HWND field = Item(window, 1001 + index);
          // The trace is cut to 20 bytes to keep the long text out of it; the texts are plain
          // ASCII, so the cut splits no character.
          SCOPED_TRACE(testing::Message() << "field text " << ToUtf8(filled[index]).substr(0, 20));
          // Unchanged fields mean something only if prefixes were processed in this run; the check
          // of label 1000 after the loop shows that they were.
          EXPECT_EQ(Text(field), filled[index]);
          EXPECT_NE(FontWeight(field), FW_BOLD);
          EXPECT_FALSE(shown.Fixed().contains(field));
        }
        // The template's own long label loses its code and nothing else.
        EXPECT_EQ(Text(Item(window, 1000)), kLongLabel.substr(2));
        EXPECT_EQ(FontWeight(Item(window, 1000)), FW_BOLD);
      },
      fill);
  EXPECT_EQ(dialog->DoModal(kFilledDialog, nullptr), IDOK);
}

TEST_F(DialogBasePrefixTest, BoldLabelsShareOneFontThatTheDialogObjectDeletes) {
  // The later counts are absolute, so the test must start with no live font.
  ASSERT_EQ(LiveFonts(), 0u);
  auto dialog = MakeDialog([&](TestDialog& shown) {
    HWND window = shown.Window();
    auto fontOf = [&](int id) { return windows.SendMessageW(Item(window, id), WM_GETFONT, 0, 0); };
    EXPECT_NE(shown.BoldFont(), nullptr);
    // WM_GETFONT returns the handle as an LRESULT. Comparing handles, not weights, is what shows
    // sharing, since two separate bold fonts would have equal weight.
    EXPECT_EQ(fontOf(1000), reinterpret_cast<LRESULT>(shown.BoldFont()));
    EXPECT_EQ(fontOf(1002), fontOf(1000));
    EXPECT_EQ(fontOf(1100), fontOf(1000));
    // The template's font and the one bold font.
    EXPECT_EQ(LiveFonts(), 2u);
  });
  dialog->DoModal(kPrefixDialog, nullptr);
  EXPECT_EQ(LiveFonts(), 1u) << "the dialog's own font goes with its window";
  // The object is destroyed by hand so that the last count can be taken inside the test.
  dialog.reset();
  EXPECT_EQ(LiveFonts(), 0u) << "the bold font goes with the dialog object";
}

TEST_F(DialogBasePrefixTest, NoBoldLabelNoBoldFont) {
  // The bold font is made on demand: a template without "%b" leaves the handle null even while the
  // dialog is up.
  auto dialog = MakeDialog([&](TestDialog& shown) { EXPECT_EQ(shown.BoldFont(), nullptr); });
  dialog->DoModal(kPlainDialog, nullptr);
  dialog.reset();
  EXPECT_EQ(LiveFonts(), 0u);
}

TEST_F(DialogBasePrefixTest, FailedBoldFontIsTriedAgainAtTheNextCode) {
  FailingGdi failing(gdi);
  failing.failingCreations = 1;
  // The copied Platform differs in its gdi pointer alone, so the fixture's own stays as it was.
  // The copy and the failing Gdi are declared before the dialog and are therefore destroyed after
  // it.
  Platform contracts = platform;
  contracts.gdi = &failing;
  auto dialog = MakeDialog(
      [&](TestDialog& shown) {
        HWND window = shown.Window();
        // The first "%b" label found no font; the next one made it.
        EXPECT_EQ(FontWeight(Item(window, 1000)), FW_NORMAL);
        // Label 1001 has no bold code, so 1002 is the next control to ask for the font.
        EXPECT_EQ(FontWeight(Item(window, 1002)), FW_BOLD);
        EXPECT_NE(shown.BoldFont(), nullptr);
        // Five controls carry "%b": 1000, 1002, 1003, 1007 and 1100. Two attempts therefore mean
        // that the last three reused the font made for 1002.
        EXPECT_EQ(failing.creations, 2);
      },
      {}, &contracts);
  dialog->DoModal(kPrefixDialog, nullptr);
}

TEST_F(DialogBasePrefixTest, WithoutAnyFontLabelsKeepTheirOwn) {
  FailingGdi failing(gdi);
  // Together with the template that sets no font, this leaves nothing to derive a bold font from.
  failing.noStockFont = true;
  Platform contracts = platform;
  contracts.gdi = &failing;
  auto dialog = MakeDialog(
      [&](TestDialog& shown) {
        HWND window = shown.Window();
        EXPECT_EQ(shown.BoldFont(), nullptr);
        EXPECT_EQ(windows.SendMessageW(Item(window, 1000), WM_GETFONT, 0, 0), 0);
        EXPECT_EQ(Text(Item(window, 1000)), u"") << "the code is consumed all the same";
      },
      {}, &contracts);
  dialog->DoModal(kFontlessDialog, nullptr);
  // Zero shows that creation was not even tried without a base font, as opposed to tried and
  // refused.
  EXPECT_EQ(failing.creations, 0);
}

}  // namespace
}  // namespace corv::test
