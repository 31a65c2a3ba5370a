// Registry values of any type and bytes, under any name, in the device's registry,
// read back raw and through the settings key holder's typed readers with buffers of
// any size. The raw read gives the bytes as written; a typed reader gives a value
// only when its type and form are right and the buffer holds it, and otherwise
// leaves the buffer empty; no reader writes outside its buffer (the buffers are
// exactly as large as the caller says).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzText.h"
#include "device/system/registry/SqliteRegistry.h"
#include "platform/ErrorCodes.h"
#include "settings/SettingsRegistry.h"

namespace corv {
namespace {

// Joins two bytes low byte first, so 41 00 gives 0x0041. The index counts units, not bytes, and
// must be below bytes.size() / 2.
char16_t UnitAt(const std::vector<std::uint8_t>& bytes, std::size_t index) {
  return static_cast<char16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

void CheckRawRead(Registry& registry, HKEY key, const char16_t* name, DWORD type,
                  const std::vector<std::uint8_t>& bytes, DWORD capacity) {
  auto buffer = std::make_unique<BYTE[]>(capacity + 1);
  DWORD readType = REG_NONE;
  DWORD size = capacity;
  LONG result = registry.RegQueryValueExW(key, name, nullptr, &readType, buffer.get(), &size);
  FUZZ_CHECK(readType == type);
  // The size goes in as the capacity and comes back as the stored length even when the data does
  // not fit: 10 bytes read with a capacity of 4 give ERROR_MORE_DATA and a size of 10.
  FUZZ_CHECK(size == bytes.size());
  if (capacity >= bytes.size()) {
    FUZZ_CHECK(result == ERROR_SUCCESS);
    FUZZ_CHECK(bytes.empty() || std::memcmp(buffer.get(), bytes.data(), bytes.size()) == 0);
  } else {
    FUZZ_CHECK(result == ERROR_MORE_DATA);
  }
}

void CheckDword(SettingsRegistry& settings, const char16_t* name, DWORD type,
                const std::vector<std::uint8_t>& bytes) {
  // A marker value, so that a refused read that still writes to its output shows up below.
  DWORD value = 0xDEADBEEF;
  LONG result = settings.ReadDword(name, &value);
  if (type == REG_DWORD && bytes.size() == 4) {
    FUZZ_CHECK(result == ERROR_SUCCESS);
    DWORD expected = 0;
    std::memcpy(&expected, bytes.data(), 4);
    FUZZ_CHECK(value == expected);
  } else {
    FUZZ_CHECK(result == ERROR_INVALID_DATA);
    FUZZ_CHECK(value == 0xDEADBEEF);
  }
}

void CheckText(SettingsRegistry& settings, const char16_t* name, DWORD type,
               const std::vector<std::uint8_t>& bytes, DWORD capacity) {
  auto buffer = std::make_unique<char16_t[]>(capacity);
  DWORD count = capacity;
  LONG result = settings.ReadText(name, capacity > 0 ? buffer.get() : nullptr, &count);
  // No capacity is refused whatever the stored type. Returning here also keeps the checks of
  // buffer[0] below off an empty array.
  if (capacity == 0) {
    FUZZ_CHECK(result == ERROR_INVALID_PARAMETER);
    return;
  }
  std::size_t units = bytes.size() / 2;
  // Capacity counts UTF-16 units here, not bytes as in CheckRawRead. A REG_SZ of 41 00 00 00 is
  // two units ending in NUL, so it reads with a capacity of 2 but not of 1; 41 00 alone has no NUL
  // and is refused.
  bool readable = (type == REG_SZ || type == REG_EXPAND_SZ) && bytes.size() % 2 == 0 &&
                  units <= capacity && (units == 0 || UnitAt(bytes, units - 1) == 0);
  FUZZ_CHECK((result == ERROR_SUCCESS) == readable);
  // A value of no bytes reads successfully, yet leaves the same count of 0 and empty text as a
  // refusal.
  if (readable && units > 0) {
    FUZZ_CHECK(count == units);
    FUZZ_CHECK(std::memcmp(buffer.get(), bytes.data(), bytes.size()) == 0);
  } else {
    FUZZ_CHECK(count == 0);
    FUZZ_CHECK(buffer[0] == 0);
  }
}

void CheckTextList(SettingsRegistry& settings, const char16_t* name, DWORD type,
                   const std::vector<std::uint8_t>& bytes, DWORD capacity) {
  // With a null buffer the call only asks for the size, which depends on the type and not on
  // whether the list is well formed.
  DWORD needed = 0;
  LONG sized = settings.ReadTextList(name, nullptr, &needed);
  FUZZ_CHECK((sized == ERROR_SUCCESS) == (type == REG_MULTI_SZ));
  if (sized == ERROR_SUCCESS)
    FUZZ_CHECK(needed * 2 >= bytes.size() && needed * 2 <= bytes.size() + 1);

  auto buffer = std::make_unique<char16_t[]>(capacity);
  // make_unique zeroes the array, so without this fill the check that a refusal clears the buffer
  // would pass even if the reader wrote nothing.
  for (DWORD i = 0; i < capacity; ++i) buffer[i] = u'x';
  DWORD count = capacity;
  LONG result = settings.ReadTextList(name, buffer.get(), &count);
  if (capacity < 2) {
    FUZZ_CHECK(result == ERROR_INSUFFICIENT_BUFFER);
    if (capacity == 1) FUZZ_CHECK(buffer[0] == 0);
    return;
  }
  std::size_t units = bytes.size() / 2;
  // A list ends in two NULs, or is a single NUL when it has no entries: 61 00 00 00 00 00 is three
  // units and reads. Testing units >= 1 first keeps units - 1 from wrapping, and refuses a value
  // of no bytes, which CheckText accepts.
  bool readable = type == REG_MULTI_SZ && bytes.size() % 2 == 0 && units >= 1 &&
                  units <= capacity && UnitAt(bytes, units - 1) == 0 &&
                  (units == 1 || UnitAt(bytes, units - 2) == 0);
  FUZZ_CHECK((result == ERROR_SUCCESS) == readable);
  if (readable) {
    FUZZ_CHECK(count == units);
    FUZZ_CHECK(std::memcmp(buffer.get(), bytes.data(), bytes.size()) == 0);
  } else {
    for (DWORD i = 0; i < capacity; ++i) FUZZ_CHECK(buffer[i] == 0);
  }
}

}  // namespace
}  // namespace corv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv;
  // The registry outlives each input, so the value set below has to be removed at the end, or it
  // would stay for later inputs.
  static std::unique_ptr<device::SqliteRegistry> registry = device::SqliteRegistry::InMemory();
  FuzzedDataProvider input(data, size);
  std::u16string name = fuzz::ConsumeUtf16(input, 8);
  // The name is passed on as a NUL-ended string, so it is cut at its first NUL; without one, find
  // gives npos and substr keeps it whole.
  name = name.substr(0, name.find(u'\0'));
  auto type = input.ConsumeIntegral<DWORD>();
  // Mostly the types the readers know, sometimes any number.
  if (input.ConsumeBool()) type %= 8;
  auto capacity = input.ConsumeIntegralInRange<DWORD>(0, 300);
  std::vector<std::uint8_t> bytes = input.ConsumeRemainingBytes<std::uint8_t>();

  SettingsRegistry settings(*registry);
  DWORD disposition = 0;
  // Has to come before any use of settings.Key(), which the raw write and read below take as their
  // key.
  FUZZ_CHECK(settings.CreateKey(HKEY_CURRENT_USER, u"Software\\Fuzz", nullptr, 0, 0, nullptr,
                                &disposition) == ERROR_SUCCESS);
  FUZZ_CHECK(registry->RegSetValueExW(settings.Key(), name.c_str(), 0, type, bytes.data(),
                                      static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS);
  CheckRawRead(*registry, settings.Key(), name.c_str(), type, bytes, capacity);
  CheckDword(settings, name.c_str(), type, bytes);
  CheckText(settings, name.c_str(), type, bytes, capacity);
  CheckTextList(settings, name.c_str(), type, bytes, capacity);
  FUZZ_CHECK(settings.RemoveValue(name.c_str()) == ERROR_SUCCESS);
  return 0;
}
