// The files contract: the device's object store, reached by device paths
// ("\Program Files\Corvane\Corvane.xml"). File handles are kernel handles, closed
// with Kernel::CloseHandle.
#pragma once

#include "platform/ErrorCodes.h"
#include "platform/Types.h"

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
inline constexpr DWORD MAX_PATH = 260;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  DWORD dwOID = 0;
  WCHAR cFileName[MAX_PATH] = {};
};

namespace corv {

class Files {
 public:
  virtual ~Files() = default;

  // Opens or creates a file; INVALID_HANDLE_VALUE on failure (GetLastError tells
  // why: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_FILE_EXISTS, ...).
  virtual HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode,
                             const SECURITY_ATTRIBUTES* security, DWORD creation, DWORD flags,
                             HANDLE templateFile) = 0;
  virtual BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, LPDWORD bytesRead,
                        void* overlapped) = 0;
  virtual BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                         void* overlapped) = 0;
  // The low 32 bits of the size; the high ones in sizeHigh when given.
  virtual DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) = 0;
  virtual DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) = 0;
  virtual BOOL SetEndOfFile(HANDLE file) = 0;
  virtual BOOL DeleteFileW(LPCWSTR fileName) = 0;
  // Renames a file; with MOVEFILE_REPLACE_EXISTING an existing target is replaced in
  // one step, so that a reader finds either the old or the new file.
  virtual BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) = 0;
  virtual BOOL CreateDirectoryW(LPCWSTR pathName, const SECURITY_ATTRIBUTES* security) = 0;
  virtual DWORD GetFileAttributesW(LPCWSTR fileName) = 0;
  // Searches a folder for names matching a pattern with * and ?, without regard to
  // case; INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing matches.
  virtual HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* found) = 0;
  virtual BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found) = 0;
  virtual BOOL FindClose(HANDLE search) = 0;
};

}  // namespace corv
