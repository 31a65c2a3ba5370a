/*
 * Tests ReadAccountQueue against the fixture's device registry: what it gives for an absent value,
 * for a value of the wrong type and for a real list, and whether it copes with a list that changes
 * between its own calls. SetUp creates the settings key for the plain cases. The growth test puts
 * a forwarding registry between reader and device and opens a second SettingsRegistry through it;
 * both end in the same device registry, so what one stores the other reads.
 */
#include "settings/AccountQueue.h"

#include <gtest/gtest.h>

#include "device/system/registry/SqliteRegistry.h"
#include "settings/SettingsKey.h"
#include "support/DeviceFixture.h"
#include "text/TextList.h"
#include "text/WideText.h"

namespace corv {
namespace {

// The device's registry, with the queue appended to by another process right after
// a reader has asked for its size, as the SMS trigger may do while the starter reads.
class QueueGrowingRegistry final : public Registry {
 public:
  QueueGrowingRegistry(Registry& registry, std::vector<std::u16string> grown)
      : registry(registry), grown(std::move(grown)) {}

  LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access,
                     PHKEY result) override {
    return registry.RegOpenKeyExW(key, subKey, options, access, result);
  }
  LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                       REGSAM access, const SECURITY_ATTRIBUTES* security, PHKEY result,
                       LPDWORD disposition) override {
    return registry.RegCreateKeyExW(key, subKey, reserved, keyClass, options, access, security,
                                    result, disposition);
  }
  LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                        LPDWORD dataSize) override {
    LONG result = registry.RegQueryValueExW(key, valueName, reserved, type, data, dataSize);
    // A null data pointer marks a call that asks for the size only. The forwarded query has
    // already run, so the caller is told the old size although the value changes before it can
    // fetch the data.
    if (data == nullptr && !grew && valueName != nullptr &&
        WideView(valueName) == WideView(settings::kAccountQueue)) {
      // The flag limits the change to the first size query, so a size asked for afterwards still
      // fits the value when the data is fetched.
      grew = true;
      std::u16string list = JoinTextList(grown);
      // Uses the caller's own key handle, which works because this class passes handles through
      // unchanged.
      registry.RegSetValueExW(key, valueName, 0, REG_MULTI_SZ,
                              reinterpret_cast<const BYTE*>(list.data()),
                              static_cast<DWORD>(list.size() * sizeof(char16_t)));
    }
    return result;
  }
  LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                      DWORD dataSize) override {
    return registry.RegSetValueExW(key, valueName, reserved, type, data, dataSize);
  }
  LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) override {
    return registry.RegDeleteValueW(key, valueName);
  }
  LONG RegCloseKey(HKEY key) override { return registry.RegCloseKey(key); }
  LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                     LPWSTR keyClass, LPDWORD keyClassLength, FILETIME* lastWriteTime) override {
    return registry.RegEnumKeyExW(key, index, name, nameLength, reserved, keyClass, keyClassLength,
                                  lastWriteTime);
  }
  LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) override {
    return registry.RegDeleteKeyW(key, subKey);
  }

 private:
  // Held by reference: the wrapped registry must outlive this object.
  Registry& registry;
  std::vector<std::u16string> grown;
  bool grew = false;
};

class AccountQueueTest : public test::DeviceFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(settingsKey.CreateKey(HKEY_CURRENT_USER, settings::kKeyPath, nullptr, 0,
                                    settings::kAccess, nullptr, nullptr),
              ERROR_SUCCESS);
  }

  SettingsRegistry settingsKey{device->Registry()};
};

TEST_F(AccountQueueTest, GivesTheQueuedNamesInOrderAndNoneForAnAbsentOrForeignValue) {
  std::optional<std::vector<std::u16string>> queue = ReadAccountQueue(settingsKey);
  // An absent value must give an engaged optional with an empty list, so the two checks are
  // separate.
  ASSERT_TRUE(queue);
  EXPECT_TRUE(queue->empty());

  ASSERT_EQ(settingsKey.WriteText(settings::kAccountQueue, u"Work"), ERROR_SUCCESS);
  queue = ReadAccountQueue(settingsKey);
  ASSERT_TRUE(queue);
  EXPECT_TRUE(queue->empty()) << "a text that is no list holds no names";

  std::u16string list = JoinTextList({u"Work", u"Home", u"Club"});
  ASSERT_EQ(settingsKey.WriteTextList(settings::kAccountQueue, list.c_str()), ERROR_SUCCESS);
  queue = ReadAccountQueue(settingsKey);
  ASSERT_TRUE(queue);
  EXPECT_EQ(*queue, (std::vector<std::u16string>{u"Work", u"Home", u"Club"}));
}

TEST_F(AccountQueueTest, AQueueThatGrowsWhileItIsReadIsReadWholeAtItsNewSize) {
  std::u16string list = JoinTextList({u"Work"});
  ASSERT_EQ(settingsKey.WriteTextList(settings::kAccountQueue, list.c_str()), ERROR_SUCCESS);
  // Work alone takes 6 units with its NULs, both names take 19. A buffer sized by the first answer
  // is therefore too small, and the reader must ask for the size again to pass.
  QueueGrowingRegistry growing(device->Registry(), {u"Work", u"Holiday home"});
  SettingsRegistry reader(growing);
  // The reader opens its own key, so that its queries go through the growing registry and not
  // through the handle of settingsKey.
  ASSERT_EQ(reader.OpenSettingsKey(), ERROR_SUCCESS);

  std::optional<std::vector<std::u16string>> queue = ReadAccountQueue(reader);
  ASSERT_TRUE(queue);
  EXPECT_EQ(*queue, (std::vector<std::u16string>{u"Work", u"Holiday home"}));
}

}  // namespace
}  // namespace corv
