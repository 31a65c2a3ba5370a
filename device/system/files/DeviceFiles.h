// DeviceFiles: the device's object store (DIR/fs) through device paths. Names match
// without regard to case, as on the phone; a path that would leave the object store
// is refused with ERROR_ACCESS_DENIED. Sharing modes are not enforced: the system's
// writers and readers keep apart through their own named locks.
#pragma once

#include "device/system/Export.h"
#include "device/system/files/DeviceRoot.h"
#include "platform/Files.h"

namespace corv::device {

class DeviceKernel;

class CORV_SYSTEM_API DeviceFiles final : public Files {
 public:
  DeviceFiles(const DeviceRoot& root, DeviceKernel& kernel);

  HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode,
                     const SECURITY_ATTRIBUTES* security, DWORD creation, DWORD flags,
                     HANDLE templateFile) override;
  BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, LPDWORD bytesRead,
                void* overlapped) override;
  BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                 void* overlapped) override;
  DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) override;
  DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) override;
  BOOL SetEndOfFile(HANDLE file) override;
  BOOL DeleteFileW(LPCWSTR fileName) override;
  BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) override;
  BOOL CreateDirectoryW(LPCWSTR pathName, const SECURITY_ATTRIBUTES* security) override;
  DWORD GetFileAttributesW(LPCWSTR fileName) override;
  HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* found) override;
  BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found) override;
  BOOL FindClose(HANDLE search) override;

 private:
  const DeviceRoot& root;
  DeviceKernel& kernel;
};

// Matches a file name against a pattern with * and ?, without regard to case.
CORV_SYSTEM_API bool MatchesFilePattern(std::u16string_view name, std::u16string_view pattern);

}  // namespace corv::device
