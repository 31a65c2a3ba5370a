// SqliteRegistry: the device's registry, the three hives HKEY_CLASSES_ROOT,
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE in one SQLite file (DIR/registry.db),
// shared by every process of the device. Key and value names compare without regard
// to case, as on the phone; data is kept byte for byte. Handles are per object (per
// process); one object may be used from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"
#include "device/system/Export.h"
#include "platform/Registry.h"

namespace corv::device {

class CORV_SYSTEM_API SqliteRegistry final : public Registry {
 public:
  // One value as the device's own tools list it.
  struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
  };

  // Writes a new, empty registry file with the three hives. Refuses a file that
  // exists.
  static Result<void> Create(const std::filesystem::path& file);
  // Opens an existing registry file; a file that is not a registry is refused and
  // left exactly as it was.
  static Result<std::unique_ptr<SqliteRegistry>> Open(const std::filesystem::path& file);
  // A private registry in memory, with the three hives; for tests.
  static std::unique_ptr<SqliteRegistry> InMemory();

  // A registry whose file is opened on first use; when it cannot be opened every call
  // fails with ERROR_BADDB. This is how a process of the device binds its registry.
  explicit SqliteRegistry(std::filesystem::path file);
  ~SqliteRegistry() override;

  LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) override;
  LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                       REGSAM access, const SECURITY_ATTRIBUTES* security, PHKEY result,
                       LPDWORD disposition) override;
  LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                        LPDWORD dataSize) override;
  LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                      DWORD dataSize) override;
  LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) override;
  LONG RegCloseKey(HKEY key) override;
  LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                     LPWSTR keyClass, LPDWORD keyClassLength, FILETIME* lastWriteTime) override;
  LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) override;

  // Every value of an open key, in name order; for the device's registry tool.
  LONG EnumValues(HKEY key, std::vector<Value>& values);

  // Why the file could not be opened, when every call fails with ERROR_BADDB.
  std::string OpenError();

 private:
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace corv::device
