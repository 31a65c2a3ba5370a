// A module's resources as the platform loads them, and the GDI objects: strings,
// bitmaps, menus, fonts and the count of live fonts.
#include <gtest/gtest.h>

#include "support/WindowFixture.h"

namespace corv::test {
namespace {

// The string 220 has 27 characters, the count the tests expect. String 102 exists but is empty,
// and 221 numbers a bitmap, not a string.
const ModuleResources& Module1() {
  static const ModuleResources resources{
      .menus = {{101,
                 {{u"Start", 40001, {}},
                  {u"Menu", 0, {{u"About", 40002, {}}, {u"Stop && Exit", 40005, {}}}}}}},
      .strings = {{220, u"Do you really want to stop?"}, {102, u""}},
      .bitmaps = {{221, 8, 8, std::vector<std::uint32_t>(64, 0xFFFF0000)}},
  };
  return resources;
}

class ResourcesAndGdiTest : public WindowFixture {
 protected:
  // The resources are attached before a test body runs, so the loads find them under Module().
  ResourcesAndGdiTest() { Attach(Module1()); }
};

TEST_F(ResourcesAndGdiTest, LoadStringCopiesCutsOrPointsToTheString) {
  char16_t buffer[64];
  // The returned length leaves out the terminating NUL.
  EXPECT_EQ(resources.LoadStringW(Module(), 220, buffer, 64), 27);
  EXPECT_EQ(std::u16string(buffer), u"Do you really want to stop?");
  // A buffer of 4 holds three characters and the NUL, so the result is 3.
  EXPECT_EQ(resources.LoadStringW(Module(), 220, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"Do ") << "cut to fit, with its NUL";
  const char16_t* itself = nullptr;
  // With a size of 0 the call stores a pointer to the resource's own text in the buffer argument
  // instead of copying. The check below uses the returned length and so does not rely on a NUL
  // after the text.
  EXPECT_EQ(resources.LoadStringW(Module(), 220, reinterpret_cast<LPWSTR>(&itself), 0), 27);
  EXPECT_EQ(std::u16string(itself, 27), u"Do you really want to stop?");
  // 221 exists as a bitmap, which must not make it a string. The x put in the buffer first proves
  // that a failed load writes an empty string rather than leaving old text.
  for (UINT missing : {UINT{221}, UINT{0}}) {
    buffer[0] = u'x';
    EXPECT_EQ(resources.LoadStringW(Module(), missing, buffer, 64), 0);
    EXPECT_EQ(buffer[0], 0);
  }
  // The result 0 is the same as for a missing string, so a caller cannot tell the two apart by it.
  EXPECT_EQ(resources.LoadStringW(Module(), 102, buffer, 64), 0) << "an empty string";
  EXPECT_EQ(resources.LoadStringW(reinterpret_cast<HINSTANCE>(0x5000), 220, buffer, 64), 0)
      << "a module that handed over nothing";
  // Attaching null removes the module's resources, and a string that loaded before is then
  // missing.
  ASSERT_TRUE(resources.AttachModuleResources(Module(), nullptr));
  EXPECT_EQ(resources.LoadStringW(Module(), 220, buffer, 64), 0) << "taken back";
}

TEST_F(ResourcesAndGdiTest, BitmapsAreNewObjectsOfTheResourcesPixels) {
  HBITMAP first = resources.LoadBitmapW(Module(), MAKEINTRESOURCEW(221));
  HBITMAP second = resources.LoadBitmapW(Module(), MAKEINTRESOURCEW(221));
  ASSERT_NE(first, nullptr);
  // Two loads of one resource give two objects, and deleting the first leaves the second to be
  // deleted on its own.
  EXPECT_NE(first, second);
  BITMAP description;
  EXPECT_EQ(gdi.GetObjectW(first, sizeof(BITMAP), &description), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(description.bmWidth, 8);
  EXPECT_EQ(description.bmHeight, 8);
  EXPECT_EQ(resources.LoadBitmapW(Module(), MAKEINTRESOURCEW(222)), nullptr);
  EXPECT_EQ(resources.LoadBitmapW(Module(), u"Named"), nullptr) << "only numbers";
  EXPECT_TRUE(gdi.DeleteObject(first));
  // The handle is dead after the first deletion, so a second one reports failure.
  EXPECT_FALSE(gdi.DeleteObject(first));
  EXPECT_TRUE(gdi.DeleteObject(second));
}

TEST_F(ResourcesAndGdiTest, MenusOpenWithTheirPopups) {
  HMENU menu = resources.LoadMenuW(Module(), MAKEINTRESOURCEW(101));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(resources.GetMenuItemCount(menu), 2);
  EXPECT_EQ(resources.GetMenuItemID(menu, 0), 40001u);
  // A pop-up has no command number; -1 marks it, and GetSubMenu gives its handle instead.
  EXPECT_EQ(resources.GetMenuItemID(menu, 1), static_cast<UINT>(-1)) << "a pop-up";
  EXPECT_EQ(resources.GetSubMenu(menu, 0), nullptr);
  HMENU popup = resources.GetSubMenu(menu, 1);
  ASSERT_NE(popup, nullptr);
  // Asking again returns the same handle, not a new menu. The pop-up belongs to its parent, and
  // destroying the parent ends it.
  EXPECT_EQ(resources.GetSubMenu(menu, 1), popup);
  EXPECT_EQ(resources.GetMenuItemCount(popup), 2);
  EXPECT_EQ(resources.GetMenuItemID(popup, 1), 40005u);
  EXPECT_TRUE(resources.DestroyMenu(menu));
  EXPECT_EQ(resources.GetMenuItemCount(popup), -1) << "gone with its menu";
  EXPECT_FALSE(resources.DestroyMenu(menu));
  EXPECT_EQ(resources.LoadMenuW(Module(), MAKEINTRESOURCEW(7)), nullptr);
}

TEST_F(ResourcesAndGdiTest, FontsLiveUntilDeletedAndStockFontsAlways) {
  HGDIOBJ stock = gdi.GetStockObject(SYSTEM_FONT);
  ASSERT_NE(stock, nullptr);
  LOGFONTW system;
  // A null buffer asks for the size needed. A buffer one byte short gets 0, not a cut structure.
  EXPECT_EQ(gdi.GetObjectW(stock, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));
  EXPECT_EQ(gdi.GetObjectW(stock, sizeof(LOGFONTW) - 1, &system), 0);
  EXPECT_EQ(gdi.GetObjectW(stock, sizeof(LOGFONTW), &system), static_cast<int>(sizeof(LOGFONTW)));
  EXPECT_EQ(std::u16string(system.lfFaceName), u"Segoe");
  // A negative height means the height of the characters, without the internal leading.
  EXPECT_EQ(system.lfHeight, -16) << "9 points on the phone's screen";

  // The stock font's description is reused with just the weight changed, so the two fonts below
  // are equal but are still separate objects.
  system.lfWeight = FW_BOLD;
  HFONT bold = gdi.CreateFontIndirectW(&system);
  HFONT another = gdi.CreateFontIndirectW(&system);
  // The count is 2 although the stock font exists as well, so stock fonts are not part of it.
  EXPECT_EQ(LiveFonts(), 2u);
  LOGFONTW read;
  gdi.GetObjectW(bold, sizeof(LOGFONTW), &read);
  EXPECT_EQ(read.lfWeight, FW_BOLD);
  EXPECT_TRUE(gdi.DeleteObject(bold));
  EXPECT_TRUE(gdi.DeleteObject(another));
  EXPECT_EQ(LiveFonts(), 0u);
  // Deleting a stock object reports success without effect; the read that follows still works.
  EXPECT_TRUE(gdi.DeleteObject(stock));
  EXPECT_NE(gdi.GetObjectW(stock, sizeof(LOGFONTW), &read), 0) << "stock objects stay";
  EXPECT_EQ(gdi.CreateFontIndirectW(nullptr), nullptr);
}

}  // namespace
}  // namespace corv::test
