// ProxyFiles: a Files that forwards every call to an inner one. A test that fails one
// call derives from it and overrides that call alone.
#pragma once

#include "platform/Files.h"

namespace corv::test {

// Handles are passed on unwrapped, so one opened through the proxy also works on the inner object.
// An override that fakes a failure must set the last error itself if the code under test reads it.
class ProxyFiles : public Files {
 public:
  // Only a reference is kept: inner must outlive the proxy.
  explicit ProxyFiles(Files& inner) : inner(inner) {}

  // A faked failure has to return INVALID_HANDLE_VALUE; callers that test for it would take null
  // for an open file.
  HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode,
                     const SECURITY_ATTRIBUTES* security, DWORD creation, DWORD flags,
                     HANDLE templateFile) override {
    return inner.CreateFileW(fileName, access, shareMode, security, creation, flags, templateFile);
  }
  // An override can fake a short read by forwarding a smaller bytesToRead.
  BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, LPDWORD bytesRead,
                void* overlapped) override {
    return inner.ReadFile(file, buffer, bytesToRead, bytesRead, overlapped);
  }
  BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                 void* overlapped) override {
    return inner.WriteFile(file, buffer, bytesToWrite, bytesWritten, overlapped);
  }
  // A faked failure is INVALID_FILE_SIZE, as 0 means an empty file.
  DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) override {
    return inner.GetFileSize(file, sizeHigh);
  }
  DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) override {
    return inner.SetFilePointer(file, distance, distanceHigh, method);
  }
  BOOL SetEndOfFile(HANDLE file) override { return inner.SetEndOfFile(file); }
  BOOL DeleteFileW(LPCWSTR fileName) override { return inner.DeleteFileW(fileName); }
  BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) override {
    return inner.MoveFileExW(existingName, newName, flags);
  }
  BOOL CreateDirectoryW(LPCWSTR pathName, const SECURITY_ATTRIBUTES* security) override {
    return inner.CreateDirectoryW(pathName, security);
  }
  DWORD GetFileAttributesW(LPCWSTR fileName) override { return inner.GetFileAttributesW(fileName); }
  // Failure is INVALID_HANDLE_VALUE here too. A search handle goes back through FindClose.
  HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* found) override {
    return inner.FindFirstFileW(pattern, found);
  }
  // FALSE also marks the normal end of a search; only the last error, ERROR_NO_MORE_FILES, tells
  // it from a failure.
  BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found) override {
    return inner.FindNextFileW(search, found);
  }
  BOOL FindClose(HANDLE search) override { return inner.FindClose(search); }

 protected:
  Files& inner;
};

}  // namespace corv::test
