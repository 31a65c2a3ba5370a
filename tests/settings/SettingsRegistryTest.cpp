/*
 * Tests SettingsRegistry, the typed layer over one open registry key. Values are stored or
 * inspected with the raw registry helpers, so reads can meet malformed data and writes are
 * compared byte for byte. The table tests remove and store one value per case, call the reader and
 * then check result, count and buffer. The last test follows the held key through failed and
 * successful opens, an explicit close and the end of its holder's life.
 */
#include "settings/SettingsRegistry.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "device/system/registry/SqliteRegistry.h"
#include "settings/SettingsKey.h"
#include "support/RegistryValues.h"
#include "text/TextBytes.h"

namespace corv {
namespace {

using test::Bytes;
using test::GetValue;
using test::StoredValue;

// The settings key in an in-memory registry, held open by `settings`.
class SettingsRegistryTest : public ::testing::Test {
 protected:
  // Storing a value by path makes the key exist, so that OpenSettingsKey has something to open.
  void SetUp() override {
    test::PutValue(*registry, HKEY_CURRENT_USER, settings::kKeyPath, u"Placeholder", REG_NONE, {});
    ASSERT_EQ(settings.OpenSettingsKey(), ERROR_SUCCESS);
  }
  // Without a value nothing is stored, which is how the missing cases are made. The raw helper
  // takes type and bytes as they are, so odd lengths and absent NULs get through.
  void Store(const std::optional<StoredValue>& value) {
    if (value)
      test::PutValue(*registry, settings.Key(), nullptr, u"Value", value->type, value->data);
  }
  // Looks the value up by path and not through the held handle, so it also shows that the write
  // went to the right key.
  std::optional<StoredValue> Stored(const char16_t* name) {
    return GetValue(*registry, HKEY_CURRENT_USER, settings::kKeyPath, name);
  }

  // Declared before settings and thus destroyed after it: settings closes its key when it is
  // destroyed and needs the registry for that.
  std::unique_ptr<device::SqliteRegistry> registry = device::SqliteRegistry::InMemory();
  SettingsRegistry settings{*registry};
};

// Stores exactly the given units and adds no NUL. Callers put the NUL in themselves and pass an
// explicit length, or leave it out to make a malformed text.
StoredValue Text(std::u16string_view units, DWORD type = REG_SZ) {
  return StoredValue{type, TextToBytes(units)};
}

TEST_F(SettingsRegistryTest, ReadDwordAcceptsOnlyFourByteDwords) {
  // A start value that no case stores, so a failed read that wrote to the output would be noticed.
  constexpr DWORD kUntouched = 0xDEADBEEF;
  const struct {
    const char* what;
    std::optional<StoredValue> stored;
    LONG result;
    // Bytes are stored lowest first: 4, 3, 2, 1 reads as 0x01020304.
    DWORD value;
  } cases[] = {
      {"missing", std::nullopt, ERROR_FILE_NOT_FOUND, kUntouched},
      {"a DWORD", StoredValue{REG_DWORD, {4, 3, 2, 1}}, ERROR_SUCCESS, 0x01020304},
      {"REG_SZ", Text(std::u16string(u"5\0", 2)), ERROR_INVALID_DATA, kUntouched},
      {"REG_BINARY of 4 bytes", StoredValue{REG_BINARY, {1, 0, 0, 0}}, ERROR_INVALID_DATA,
       kUntouched},
      {"an 8-byte DWORD", StoredValue{REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}}, ERROR_INVALID_DATA,
       kUntouched},
      {"a 2-byte DWORD", StoredValue{REG_DWORD, {1, 0}}, ERROR_INVALID_DATA, kUntouched},
  };
  for (const auto& c : cases) {
    // Clears what the previous case left. The result is ignored because in the first round there
    // is nothing to remove.
    settings.RemoveValue(u"Value");
    Store(c.stored);
    DWORD value = kUntouched;
    EXPECT_EQ(settings.ReadDword(u"Value", &value), c.result) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
  }
}

TEST_F(SettingsRegistryTest, ReadTextChecksTypeAndFormAndLeavesAnEmptyTextOnFailure) {
  const struct {
    const char* what;
    std::optional<StoredValue> stored;
    // Counted in UTF-16 units with the final NUL included: ab fits in 3 units, while abc needs 4
    // and fails in 3.
    DWORD capacity;
    LONG result;
    // What the count holds after the call: the units read including the NUL, or 0 after a failure.
    // A value without data succeeds with 0 as well, so the result must be checked to tell them
    // apart.
    DWORD count;
    std::u16string text;
  } cases[] = {
      {"a text", Text(std::u16string(u"ab\0", 3)), 3, ERROR_SUCCESS, 3, u"ab"},
      {"REG_EXPAND_SZ", Text(std::u16string(u"%x%\0", 4), REG_EXPAND_SZ), 10, ERROR_SUCCESS, 4,
       u"%x%"},
      {"a lone NUL", Text(std::u16string(1, u'\0')), 10, ERROR_SUCCESS, 1, u""},
      {"an empty value", StoredValue{REG_SZ, {}}, 10, ERROR_SUCCESS, 0, u""},
      {"missing", std::nullopt, 10, ERROR_FILE_NOT_FOUND, 0, u""},
      {"REG_DWORD", StoredValue{REG_DWORD, {'a', 0, 0, 0}}, 10, ERROR_INVALID_DATA, 0, u""},
      {"REG_MULTI_SZ", Text(std::u16string(u"a\0\0", 3), REG_MULTI_SZ), 10, ERROR_INVALID_DATA, 0,
       u""},
      {"an odd length", StoredValue{REG_SZ, {'a', 0, 0}}, 10, ERROR_INVALID_DATA, 0, u""},
      {"no NUL at the end", Text(u"ab"), 10, ERROR_INVALID_DATA, 0, u""},
      {"a buffer too small", Text(std::u16string(u"abc\0", 4)), 3, ERROR_MORE_DATA, 0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings.RemoveValue(u"Value");
    Store(c.stored);
    // Four extra units behind the stated capacity show whether the reader writes too far.
    std::u16string buffer(c.capacity + 4, u'#');
    DWORD count = c.capacity;
    EXPECT_EQ(settings.ReadText(u"Value", buffer.data(), &count), c.result);
    EXPECT_EQ(count, c.count);
    // Compares up to the first NUL. On failure the first unit must therefore have been set to NUL,
    // or the filler would show up as text.
    EXPECT_EQ(std::u16string(buffer.c_str()), c.text);
    EXPECT_EQ(buffer.substr(c.capacity), u"####") << "written past the buffer";
  }
}

TEST_F(SettingsRegistryTest, ReadTextListChecksTheListsFormAndZeroesTheBufferOnFailure) {
  // Six units: a, b, NUL, c, NUL and the NUL that ends the list. The length is explicit because
  // the text has NULs inside.
  const std::u16string list(u"ab\0c\0\0", 6);
  const struct {
    const char* what;
    std::optional<StoredValue> stored;
    // False passes a null buffer, which asks for the size only. That query checks the type but not
    // the form: 5 bytes succeed and are rounded up to 3 units.
    bool withBuffer;
    DWORD capacity;
    LONG result;
    DWORD count;  // after the call, on success or without a buffer
  } cases[] = {
      {"a list", Text(list, REG_MULTI_SZ), true, 6, ERROR_SUCCESS, 6},
      {"an empty list of one NUL", Text(std::u16string(1, u'\0'), REG_MULTI_SZ), true, 4,
       ERROR_SUCCESS, 1},
      {"an empty list of two NULs", Text(std::u16string(2, u'\0'), REG_MULTI_SZ), true, 4,
       ERROR_SUCCESS, 2},
      {"the size only", Text(list, REG_MULTI_SZ), false, 0, ERROR_SUCCESS, 6},
      {"the size only, odd length", StoredValue{REG_MULTI_SZ, {'a', 0, 0, 0, 0}}, false, 0,
       ERROR_SUCCESS, 3},
      {"the size only, wrong type", Text(list, REG_SZ), false, 0, ERROR_INVALID_DATA, 0},
      {"a capacity of 1", Text(list, REG_MULTI_SZ), true, 1, ERROR_INSUFFICIENT_BUFFER, 1},
      {"a capacity of 0", Text(list, REG_MULTI_SZ), true, 0, ERROR_INSUFFICIENT_BUFFER, 0},
      {"REG_SZ", Text(list, REG_SZ), true, 10, ERROR_INVALID_DATA, 10},
      {"one NUL at the end of a name", Text(std::u16string(u"ab\0", 3), REG_MULTI_SZ), true, 10,
       ERROR_INVALID_DATA, 10},
      {"no NUL at all", Text(u"ab", REG_MULTI_SZ), true, 10, ERROR_INVALID_DATA, 10},
      {"an odd length", StoredValue{REG_MULTI_SZ, {'a', 0, 0, 0, 0}}, true, 10, ERROR_INVALID_DATA,
       10},
      {"no data", StoredValue{REG_MULTI_SZ, {}}, true, 10, ERROR_INVALID_DATA, 10},
      {"a buffer too small", Text(list, REG_MULTI_SZ), true, 5, ERROR_MORE_DATA, 5},
      {"missing", std::nullopt, true, 10, ERROR_FILE_NOT_FOUND, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings.RemoveValue(u"Value");
    Store(c.stored);
    std::u16string buffer(c.capacity + 4, u'#');
    DWORD count = c.capacity;
    LONG result = settings.ReadTextList(u"Value", c.withBuffer ? buffer.data() : nullptr, &count);
    EXPECT_EQ(result, c.result);
    // After a failure with a buffer the count is not compared, so the test promises nothing about
    // it in that case.
    if (result == ERROR_SUCCESS || !c.withBuffer) {
      EXPECT_EQ(count, c.count);
    }
    if (!c.withBuffer) continue;
    if (result == ERROR_SUCCESS) {
      // The count includes the closing NULs, so this many units must equal the stored bytes in
      // full.
      EXPECT_EQ(TextToBytes(buffer.substr(0, count)), c.stored->data);
    } else {
      // The whole stated capacity is zeroed, not just the first unit. A caller that walks the list
      // after a failure then finds it empty, provided the capacity is not 0.
      EXPECT_EQ(buffer.substr(0, c.capacity), std::u16string(c.capacity, u'\0'));
    }
    EXPECT_EQ(buffer.substr(c.capacity), u"####") << "written past the buffer";
  }
}

TEST_F(SettingsRegistryTest, WritesStoreThePhonesByteLayout) {
  EXPECT_EQ(settings.WriteDword(u"Number", 0x01020304), ERROR_SUCCESS);
  EXPECT_EQ(Stored(u"Number"), (StoredValue{REG_DWORD, {4, 3, 2, 1}}));
  EXPECT_EQ(settings.WriteText(u"Text", u"abc"), ERROR_SUCCESS);
  EXPECT_EQ(Stored(u"Text"), Text(std::u16string(u"abc\0", 4)));
  // The type can be chosen by the caller. An empty text still stores its NUL, 2 bytes in all.
  EXPECT_EQ(settings.WriteText(u"Empty", u"", REG_EXPAND_SZ), ERROR_SUCCESS);
  EXPECT_EQ(Stored(u"Empty"), Text(std::u16string(1, u'\0'), REG_EXPAND_SZ));

  // Every string with its NUL, then one more: 2 x (sum of (length + 1)) + 2 bytes, and
  // nothing of what follows the list's end.
  const std::u16string list(u"a\0bc\0\0zz\0", 9);
  // The array holds 9 units, but the list ends at the sixth, where a NUL follows a NUL; zz must
  // not be stored.
  EXPECT_EQ(settings.WriteTextList(u"List", list.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(Stored(u"List"), Text(std::u16string(u"a\0bc\0\0", 6), REG_MULTI_SZ));
  // For a and bc this is 2 x (2 + 3) + 2 = 12 bytes.
  EXPECT_EQ(Stored(u"List")->data.size(), 2u * ((1 + 1) + (2 + 1)) + 2);
  // An empty list is stored as one NUL and not two, a form that ReadTextList accepts.
  EXPECT_EQ(settings.WriteTextList(u"None", u""), ERROR_SUCCESS);
  EXPECT_EQ(Stored(u"None"), Text(std::u16string(1, u'\0'), REG_MULTI_SZ));

  // A null text is a caller's error and throws, unlike registry failures, which come back as
  // codes. The stored text is checked afterwards to be unchanged.
  EXPECT_THROW(settings.WriteText(u"Text", nullptr), std::invalid_argument);
  EXPECT_THROW(settings.WriteTextList(u"List", nullptr), std::invalid_argument);
  EXPECT_EQ(Stored(u"Text"), Text(std::u16string(u"abc\0", 4)));

  EXPECT_EQ(settings.RemoveValue(u"Text"), ERROR_SUCCESS);
  // Removing a value twice reports that it is missing, so callers that only want it gone must
  // accept this code too.
  EXPECT_EQ(settings.RemoveValue(u"Text"), ERROR_FILE_NOT_FOUND);
}

TEST_F(SettingsRegistryTest, AFailedOpenKeepsTheHeldKeyAndASuccessfulOneClosesIt) {
  HKEY held = settings.Key();
  EXPECT_EQ(settings.OpenKey(HKEY_CURRENT_USER, u"Software\\Missing", settings::kAccess),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(settings.Key(), held);
  // The same handle value alone would not prove that the key is still open; a write through it
  // does.
  EXPECT_EQ(settings.WriteDword(settings::kDisable, 1), ERROR_SUCCESS);

  DWORD disposition = 0;
  // The root handle is one the registry did not give out, so creation fails, and the held key must
  // survive this as it did the failed open.
  EXPECT_EQ(settings.CreateKey(reinterpret_cast<HKEY>(0x7777), u"X", nullptr, 0, KEY_ALL_ACCESS,
                               nullptr, &disposition),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(settings.Key(), held);

  EXPECT_EQ(settings.CreateKey(HKEY_LOCAL_MACHINE, u"Services\\CorvSvc", nullptr, 0, KEY_ALL_ACCESS,
                               nullptr, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD{REG_CREATED_NEW_KEY});
  EXPECT_NE(settings.Key(), held);
  // The registry refuses a handle that is already closed. Closing the old one by hand thus shows
  // that the successful create had released it.
  EXPECT_EQ(registry->RegCloseKey(held), ERROR_INVALID_HANDLE) << "the replaced key was not closed";

  // Kept in a variable before CloseKey, since the handle is needed afterwards to show that it was
  // closed.
  HKEY created = settings.Key();
  settings.CloseKey();
  EXPECT_FALSE(settings.IsOpen());
  EXPECT_EQ(registry->RegCloseKey(created), ERROR_INVALID_HANDLE);

  // Declared outside the block so that the handle value outlives its holder and can be tried once
  // the destructor has run.
  HKEY scoped = nullptr;
  {
    SettingsRegistry holder(*registry);
    ASSERT_EQ(holder.OpenSettingsKey(), ERROR_SUCCESS);
    scoped = holder.Key();
  }
  EXPECT_EQ(registry->RegCloseKey(scoped), ERROR_INVALID_HANDLE) << "the holder leaked its key";
}

}  // namespace
}  // namespace corv
