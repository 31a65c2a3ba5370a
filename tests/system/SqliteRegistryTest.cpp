/*
 * Checks an in-memory SqliteRegistry against the Windows registry's rules for names, handles,
 * buffer sizes and result codes. The fixture holds the registry, and each test starts with a fresh
 * one. Tests write through PutValue or the Reg calls themselves, then read back by another route,
 * such as GetValue, EnumValues or SubKeys, often through a second handle or another spelling of
 * the name. A handle counts only for the registry object that gave it.
 */
#include "device/system/registry/SqliteRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "support/RegistryValues.h"
#include "text/TextBytes.h"

namespace corv::device {
namespace {

using test::Bytes;
using test::GetValue;
using test::PutValue;
using test::StoredValue;

// One registry in memory; keys opened through Open and Create are closed at the end.
class SqliteRegistryTest : public ::testing::Test {
 protected:
  std::unique_ptr<SqliteRegistry> registry = SqliteRegistry::InMemory();

  // Opens the key if it exists and creates it otherwise; disposition tells which. A failure is
  // recorded, but the test goes on with whatever handle the call left.
  HKEY Create(HKEY parent, const char16_t* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    LONG result = registry->RegCreateKeyExW(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                            &key, disposition);
    EXPECT_EQ(result, ERROR_SUCCESS) << "creating a key";
    return key;
  }
  // Hands the result code back unchecked, since several tests expect the open to fail.
  LONG Open(HKEY parent, const char16_t* path, HKEY& key) {
    return registry->RegOpenKeyExW(parent, path, 0, KEY_READ, &key);
  }
  // The names of a key's subkeys, in the order of enumeration.
  std::vector<std::u16string> SubKeys(HKEY key) {
    std::vector<std::u16string> names;
    char16_t name[300];
    for (DWORD index = 0;; ++index) {
      // Set again for each name, because the call replaces it with the length of the name it
      // returned. 300 leaves room for the 255 characters Windows allows in a key name, and the
      // NUL.
      DWORD length = 300;
      LONG result =
          registry->RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
      // An unexpected error also ends the loop, after being recorded; otherwise index would keep
      // climbing.
      if (result != ERROR_SUCCESS) {
        EXPECT_EQ(result, ERROR_NO_MORE_ITEMS);
        return names;
      }
      EXPECT_EQ(length, std::char_traits<char16_t>::length(name));
      names.emplace_back(name, length);
    }
  }
};

TEST_F(SqliteRegistryTest, NamesCompareWithoutCaseBeyondAsciiAndKeepTheirSpelling) {
  DWORD disposition = 0;
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Ärger\\Почта", &disposition);
  EXPECT_EQ(disposition, DWORD{REG_CREATED_NEW_KEY});
  PutValue(*registry, key, nullptr, u"Größe", REG_DWORD, {1, 0, 0, 0});

  // Differs from the first path only in letter case, in Latin and Cyrillic alike, so it must reach
  // the same key.
  HKEY same = Create(HKEY_CURRENT_USER, u"SOFTWARE\\äRGER\\пОЧТА", &disposition);
  EXPECT_EQ(disposition, DWORD{REG_OPENED_EXISTING_KEY});
  EXPECT_EQ(GetValue(*registry, same, nullptr, u"GRÖßE"), (StoredValue{REG_DWORD, {1, 0, 0, 0}}));
  // Written again under another spelling: still one value, with its first name.
  PutValue(*registry, same, nullptr, u"gröSSE", REG_DWORD, {2, 0, 0, 0});
  // Finds the value first written as Größe: its data goes from 1 to 3 and its spelling stays.
  // gröSSE remains a second value.
  PutValue(*registry, same, nullptr, u"GRÖßE", REG_DWORD, {3, 0, 0, 0});
  std::vector<SqliteRegistry::Value> values;
  ASSERT_EQ(registry->EnumValues(key, values), ERROR_SUCCESS);
  // "ß" is not "ss"; and "s" sorts before "ß".
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, u"gröSSE");
  EXPECT_EQ(values[1].name, u"Größe");
  EXPECT_EQ(values[1].data, (Bytes{3, 0, 0, 0}));

  HKEY software = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"software", software), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(software), std::vector<std::u16string>{u"Ärger"});
  HKEY missing = nullptr;
  // Only case is folded, not accents: A and Ä are different letters.
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Arger", missing), ERROR_FILE_NOT_FOUND);
}

TEST_F(SqliteRegistryTest, NamesRoundTripEveryCodeUnit) {
  // An unpaired surrogate is a name of its own, not a replacement character.
  const std::u16string lone = std::u16string(u"a") + char16_t(0xD800) + u"b";
  const std::u16string replaced = u"a\uFFFDb";
  const std::u16string emoji = u"\U0001F600";
  // A store that turned names into strict UTF-8 would replace the lone surrogate by U+FFFD, and
  // this key and the next would become one.
  Create(HKEY_LOCAL_MACHINE, (u"Names\\" + lone).c_str());
  Create(HKEY_LOCAL_MACHINE, (u"Names\\" + replaced).c_str());
  HKEY names = Create(HKEY_LOCAL_MACHINE, (u"Names\\" + emoji).c_str());
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Names", names), ERROR_SUCCESS);
  // The order goes by code unit: after the shared "a", 0xD800 comes before 0xFFFD, and the emoji
  // starts with 0xD83D, above "a".
  EXPECT_EQ(SubKeys(names), (std::vector<std::u16string>{lone, replaced, emoji}));

  PutValue(*registry, names, nullptr, lone.c_str(), REG_SZ, TextToBytes(lone));
  std::vector<SqliteRegistry::Value> values;
  ASSERT_EQ(registry->EnumValues(names, values), ERROR_SUCCESS);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, lone);
  EXPECT_FALSE(GetValue(*registry, names, nullptr, replaced.c_str()));
}

TEST_F(SqliteRegistryTest, HivesAreSeparateAndHoldValues) {
  PutValue(*registry, HKEY_CURRENT_USER, u"Shared", u"Where", REG_SZ, TextToBytes(u"user"));
  PutValue(*registry, HKEY_LOCAL_MACHINE, u"Shared", u"Where", REG_SZ, TextToBytes(u"machine"));
  PutValue(*registry, HKEY_CLASSES_ROOT, nullptr, u"Top", REG_DWORD, {7, 0, 0, 0});
  EXPECT_EQ(GetValue(*registry, HKEY_CURRENT_USER, u"Shared", u"Where")->data,
            TextToBytes(u"user"));
  EXPECT_EQ(GetValue(*registry, HKEY_LOCAL_MACHINE, u"Shared", u"Where")->data,
            TextToBytes(u"machine"));
  EXPECT_TRUE(GetValue(*registry, HKEY_CLASSES_ROOT, u"", u"Top"));
  EXPECT_FALSE(GetValue(*registry, HKEY_LOCAL_MACHINE, u"", u"Top"));
}

TEST_F(SqliteRegistryTest, StoresEveryTypeAndLengthByteForByte) {
  Bytes large(100000);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
  // The type is stored as a mere label: eight bytes under REG_DWORD, an odd count under REG_SZ and
  // an unfamiliar type number all come back as given.
  const StoredValue cases[] = {
      {REG_BINARY, {}},
      {REG_SZ, {}},
      {REG_SZ, {'a', 0, 'b'}},                            // odd length, no NUL
      {REG_SZ, TextToBytes(std::u16string(u"ab\0", 3))},  // NUL as the writer gave it
      {REG_MULTI_SZ, TextToBytes(std::u16string(u"a\0b\0\0", 5))},
      {REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {0x12345678, {0xFF, 0x00, 0x80}},
      {REG_BINARY, large},
  };
  HKEY key = Create(HKEY_CURRENT_USER, u"Types");
  for (const auto& c : cases) {
    // All cases go into the same value, so each write must replace both type and length. After the
    // eight bytes of REG_DWORD, the next read must give three bytes.
    PutValue(*registry, key, nullptr, u"Value", c.type, c.data);
    EXPECT_EQ(GetValue(*registry, key, nullptr, u"Value"), c)
        << "type " << c.type << ", " << c.data.size() << " bytes";
  }
}

TEST_F(SqliteRegistryTest, QueryReportsSizesAndNeverWritesPastTheBuffer) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Query");
  // The count of 4 keeps the NUL, which a plain literal would lose, so the value is eight bytes
  // long.
  const Bytes text = TextToBytes(std::u16string(u"abc\0", 4));
  PutValue(*registry, key, nullptr, u"Text", REG_SZ, text);
  PutValue(*registry, key, nullptr, nullptr, REG_DWORD, {9, 0, 0, 0});

  DWORD type = REG_NONE;
  // With no buffer the call is a size query: it succeeds even though size is 0 on entry.
  DWORD size = 0;
  EXPECT_EQ(registry->RegQueryValueExW(key, u"TEXT", nullptr, &type, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, text.size());

  // Too small by one byte: the size needed and the type, and not one byte written.
  Bytes buffer(text.size() + 4, 0xAA);
  type = REG_NONE;
  // Claims 7 bytes for a value of 8, though the buffer really has 12, so a stray write would land
  // in the 0xAA filling and be seen.
  size = static_cast<DWORD>(text.size() - 1);
  EXPECT_EQ(registry->RegQueryValueExW(key, u"Text", nullptr, &type, buffer.data(), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, text.size());
  EXPECT_EQ(type, REG_SZ);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xAA; }));

  // Large enough: the bytes as stored, nothing appended.
  size = static_cast<DWORD>(buffer.size());
  EXPECT_EQ(registry->RegQueryValueExW(key, u"Text", nullptr, nullptr, buffer.data(), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, text.size());
  EXPECT_TRUE(std::equal(text.begin(), text.end(), buffer.begin()));
  EXPECT_EQ(buffer[text.size()], 0xAA);

  // Without a size the call can't know how much the buffer holds, so it refuses. With neither, it
  // only tells whether the value exists.
  EXPECT_EQ(registry->RegQueryValueExW(key, u"Text", nullptr, nullptr, buffer.data(), nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(registry->RegQueryValueExW(key, u"Text", nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(registry->RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  // The default value answers to a null and to an empty name.
  EXPECT_EQ(GetValue(*registry, key, nullptr, u""), (StoredValue{REG_DWORD, {9, 0, 0, 0}}));
  // Null removes the default value, so the empty name finds nothing on the next line: both name
  // the same value.
  EXPECT_EQ(registry->RegDeleteValueW(key, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(registry->RegDeleteValueW(key, u""), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry->RegDeleteValueW(key, u"text"), ERROR_SUCCESS);
  EXPECT_FALSE(GetValue(*registry, key, nullptr, u"Text"));
}

TEST_F(SqliteRegistryTest, CreateMakesEveryMissingKeyAndOpenFindsOnlyExistingOnes) {
  // Starts out non-null, so the null expected below must come from the failed open.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"A\\B\\C", key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  DWORD disposition = 0;
  HKEY c = Create(HKEY_LOCAL_MACHINE, u"A\\B\\C", &disposition);
  EXPECT_EQ(disposition, DWORD{REG_CREATED_NEW_KEY});
  // A\B was made on the way to C, and the trailing backslash adds no further key.
  Create(HKEY_LOCAL_MACHINE, u"A\\B\\", &disposition);
  EXPECT_EQ(disposition, DWORD{REG_OPENED_EXISTING_KEY});
  HKEY d = Create(c, u"D", &disposition);
  EXPECT_EQ(disposition, DWORD{REG_CREATED_NEW_KEY});
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"a\\b\\c\\d", key), ERROR_SUCCESS);
  EXPECT_NE(key, d);

  // An empty path opens the same key once more, under a handle of its own.
  HKEY again = nullptr;
  ASSERT_EQ(Open(c, u"", again), ERROR_SUCCESS);
  ASSERT_NE(again, c);
  PutValue(*registry, again, nullptr, u"Seen", REG_DWORD, {1, 0, 0, 0});
  EXPECT_TRUE(GetValue(*registry, c, nullptr, u"Seen"));
  // A null path works like an empty one. Finding D below shows that the new handle is on C.
  ASSERT_EQ(Open(c, nullptr, again), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(again), std::vector<std::u16string>{u"D"});
}

TEST_F(SqliteRegistryTest, HandlesBelongToOneRegistryAndCloseOnce) {
  HKEY first = Create(HKEY_CURRENT_USER, u"Handles");
  HKEY second = Create(HKEY_CURRENT_USER, u"Handles");
  for (HKEY key : {first, second}) {
    EXPECT_NE(key, nullptr);
    EXPECT_NE(key, HKEY_CLASSES_ROOT);
    EXPECT_NE(key, HKEY_CURRENT_USER);
    EXPECT_NE(key, HKEY_LOCAL_MACHINE);
  }
  EXPECT_NE(first, second);

  // This registry has given out no handles, so it must reject one from elsewhere instead of taking
  // it for its own.
  auto other = SqliteRegistry::InMemory();
  EXPECT_EQ(other->RegQueryValueExW(first, u"", nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(other->RegCloseKey(first), ERROR_INVALID_HANDLE);

  EXPECT_EQ(registry->RegCloseKey(first), ERROR_SUCCESS);
  EXPECT_EQ(registry->RegCloseKey(first), ERROR_INVALID_HANDLE);
  EXPECT_EQ(registry->RegSetValueExW(first, u"x", 0, REG_DWORD, nullptr, 0), ERROR_INVALID_HANDLE);
  EXPECT_EQ(registry->RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(registry->RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  HKEY key = nullptr;
  EXPECT_EQ(Open(nullptr, u"Handles", key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(Open(second, u"", key), ERROR_SUCCESS);
}

TEST_F(SqliteRegistryTest, EnumeratesSubkeysInNameOrder) {
  for (const char16_t* name : {u"b", u"Ä", u"C", u"a"}) Create(HKEY_CURRENT_USER, name);
  Create(HKEY_CURRENT_USER, u"a\\grandchild");
  // By code units C would come first; with case ignored it falls between b and Ä. The grandchild
  // is absent because only direct subkeys are listed.
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER), (std::vector<std::u16string>{u"a", u"b", u"C", u"Ä"}));

  // The buffer holds nameLength characters with the NUL.
  char16_t name[4] = {u'#', u'#', u'#', u'#'};
  // Index 1 is "b", which needs two characters with its NUL. A length of one is refused and leaves
  // the buffer as it was; two suffice.
  DWORD length = 1;
  EXPECT_EQ(registry->RegEnumKeyExW(HKEY_CURRENT_USER, 1, name, &length, nullptr, nullptr, nullptr,
                                    nullptr),
            ERROR_MORE_DATA);
  EXPECT_EQ(name[0], u'#');
  length = 2;
  EXPECT_EQ(registry->RegEnumKeyExW(HKEY_CURRENT_USER, 1, name, &length, nullptr, nullptr, nullptr,
                                    nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(std::u16string(name, 3), std::u16string(u"b\0#", 3));
  length = 4;
  // Four subkeys take indices 0 to 3, so 4 is past the end.
  EXPECT_EQ(registry->RegEnumKeyExW(HKEY_CURRENT_USER, 4, name, &length, nullptr, nullptr, nullptr,
                                    nullptr),
            ERROR_NO_MORE_ITEMS);
}

TEST_F(SqliteRegistryTest, DeletingAKeyTakesItsSubtreeAndInvalidatesItsHandles) {
  HKEY deep = Create(HKEY_CURRENT_USER, u"Tree\\Branch\\Leaf");
  PutValue(*registry, deep, nullptr, u"Value", REG_DWORD, {1, 0, 0, 0});
  PutValue(*registry, HKEY_CURRENT_USER, u"Tree\\Other", u"Value", REG_DWORD, {1, 0, 0, 0});
  // Begins with the deleted key's name, so a delete that went by text prefix would take it too.
  PutValue(*registry, HKEY_CURRENT_USER, u"TreeSibling", u"Value", REG_DWORD, {2, 0, 0, 0});
  // Now there are two handles into the subtree: this one on the key to be deleted, and deep two
  // levels below it.
  HKEY tree = Create(HKEY_CURRENT_USER, u"Tree");

  ASSERT_EQ(registry->RegDeleteKeyW(HKEY_CURRENT_USER, u"tree"), ERROR_SUCCESS);
  HKEY key = nullptr;
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Tree", key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetValue(*registry, HKEY_CURRENT_USER, u"TreeSibling", u"Value"),
            (StoredValue{REG_DWORD, {2, 0, 0, 0}}));

  char16_t name[16];
  DWORD length = 16;
  std::vector<SqliteRegistry::Value> values;
  // The handles were never closed, so the answer is ERROR_KEY_DELETED, not ERROR_INVALID_HANDLE.
  // It must come from every call, including those that would create a key or write a value.
  for (HKEY gone : {deep, tree}) {
    EXPECT_EQ(registry->RegQueryValueExW(gone, u"Value", nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(registry->RegSetValueExW(gone, u"Value", 0, REG_BINARY, nullptr, 0),
              ERROR_KEY_DELETED);
    EXPECT_EQ(registry->RegDeleteValueW(gone, u"Value"), ERROR_KEY_DELETED);
    EXPECT_EQ(Open(gone, u"", key), ERROR_KEY_DELETED);
    EXPECT_EQ(registry->RegCreateKeyExW(gone, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                        nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(registry->RegEnumKeyExW(gone, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(registry->EnumValues(gone, values), ERROR_KEY_DELETED);
    EXPECT_EQ(registry->RegDeleteKeyW(gone, u""), ERROR_KEY_DELETED);
  }
  // A key made again under the same path is a new key: old handles stay dead, and
  // nothing of the deleted values comes back.
  HKEY remade = Create(HKEY_CURRENT_USER, u"Tree\\Branch\\Leaf");
  EXPECT_EQ(registry->RegQueryValueExW(deep, u"Value", nullptr, nullptr, nullptr, nullptr),
            ERROR_KEY_DELETED);
  ASSERT_EQ(registry->EnumValues(remade, values), ERROR_SUCCESS);
  EXPECT_TRUE(values.empty());
  // A handle whose key is gone is still an open handle and closes normally.
  EXPECT_EQ(registry->RegCloseKey(deep), ERROR_SUCCESS);
}

TEST_F(SqliteRegistryTest, DeleteKeyRefusesRootsAndMissingKeys) {
  EXPECT_EQ(registry->RegDeleteKeyW(HKEY_CURRENT_USER, u"Missing"), ERROR_FILE_NOT_FOUND);
  // Null is refused here, while RegOpenKeyExW takes it as an empty path.
  EXPECT_EQ(registry->RegDeleteKeyW(HKEY_CURRENT_USER, nullptr), ERROR_INVALID_PARAMETER);
  PutValue(*registry, HKEY_LOCAL_MACHINE, u"Kept", u"Value", REG_DWORD, {1, 0, 0, 0});
  EXPECT_EQ(registry->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
  HKEY root = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"", root), ERROR_SUCCESS);
  // root is a handle from an open, not the predefined constant, and a lone backslash leads to no
  // subkey. The refusal must therefore depend on the key reached, not on the handle's value.
  EXPECT_EQ(registry->RegDeleteKeyW(root, u"\\"), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(GetValue(*registry, HKEY_LOCAL_MACHINE, u"Kept", u"Value"));

  // An open key can delete itself.
  HKEY kept = Create(HKEY_LOCAL_MACHINE, u"Kept");
  EXPECT_EQ(registry->RegDeleteKeyW(kept, u""), ERROR_SUCCESS);
  EXPECT_FALSE(GetValue(*registry, HKEY_LOCAL_MACHINE, u"Kept", u"Value"));
}

TEST_F(SqliteRegistryTest, EnumValuesListsAKeysValuesInNameOrder) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Listed");
  PutValue(*registry, key, nullptr, u"b", REG_DWORD, {2, 0, 0, 0});
  PutValue(*registry, key, nullptr, u"A", REG_SZ, TextToBytes(std::u16string(u"x\0", 2)));
  // The default value has an empty name, so it is listed first although it was written after b and
  // A.
  PutValue(*registry, key, nullptr, u"", REG_BINARY, {});
  // This value belongs to the subkey, so the listing of the parent below must still hold three
  // values.
  PutValue(*registry, key, u"Child", u"c", REG_DWORD, {3, 0, 0, 0});
  std::vector<SqliteRegistry::Value> values;
  ASSERT_EQ(registry->EnumValues(key, values), ERROR_SUCCESS);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].name, u"");
  EXPECT_EQ(values[0].type, REG_BINARY);
  EXPECT_EQ(values[1].name, u"A");
  EXPECT_EQ(values[1].data, TextToBytes(std::u16string(u"x\0", 2)));
  EXPECT_EQ(values[2].name, u"b");
}

}  // namespace
}  // namespace corv::device
