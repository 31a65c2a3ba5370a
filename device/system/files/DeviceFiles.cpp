/*
 * Carries out Win32-style file and search calls with POSIX ones. Device names first go through the
 * root's ToHostPath, and a name without a host path fails with ERROR_ACCESS_DENIED. An opened file
 * or a started search becomes an object in the kernel's handle table, and later calls find it
 * again by handle and object type. Failures are reported through the kernel's last error, with
 * errno translated in one place.
 */
#include "device/system/files/DeviceFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/UniqueResource.h"
#include "device/system/clock/Calendar.h"
#include "device/system/kernel/DeviceKernel.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace fs = std::filesystem;

namespace {

// Takes over the open descriptor. The file position lives in that descriptor, so reads, writes and
// SetFilePointer on one handle share it. A wait on a file returns at once.
class FileObject final : public KernelObject {
 public:
  explicit FileObject(UniqueFd fd) : fd(std::move(fd)) {}
  DWORD Wait(const Deadline&) override { return WAIT_OBJECT_0; }
  int Fd() const { return fd.Get(); }

 private:
  UniqueFd fd;
};

// A search holds its full list of matches from the start; next is the index of the one to hand out
// next.
class SearchObject final : public KernelObject {
 public:
  DWORD Wait(const Deadline&) override { return WAIT_OBJECT_0; }
  std::vector<WIN32_FIND_DATAW> matches;
  std::size_t next = 0;
};

// Pass errno straight after the failing call, before another call can change it. ENOENT can mean a
// missing file or a missing folder, which only CreateFileW tells apart, and callers that want
// ERROR_ALREADY_EXISTS for EEXIST choose it themselves.
DWORD ErrorOfErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
      return ERROR_DISK_FULL;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// A tick is 100 ns, counted from the file time epoch, hence the added offset of the Unix one. Half
// a second, 500,000,000 ns, adds 5,000,000 ticks; a remainder under 100 ns is dropped.
FILETIME FileTimeOfStat(const timespec& time) {
  return FileTimeOf(kUnixEpochTicks + static_cast<std::int64_t>(time.tv_sec) * kTicksPerSecond +
                    time.tv_nsec / 100);
}

WIN32_FIND_DATAW FindDataOf(const fs::path& file, const struct stat& status) {
  WIN32_FIND_DATAW data;
  data.dwFileAttributes =
      S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  // All three times are the time of last modification.
  data.ftCreationTime = data.ftLastAccessTime = data.ftLastWriteTime =
      FileTimeOfStat(status.st_mtim);
  auto size = static_cast<std::uint64_t>(status.st_size);
  // A size of 0x100000005 is split into high 1 and low 5.
  data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
  CopyTruncated(ToUtf16(file.filename().string()), data.cFileName, MAX_PATH);
  return data;
}

}  // namespace

// Matches the whole name without regard to case, going back only to the latest star. With "*ab"
// and "abab", the star first takes nothing and "ab" matches, but name is left over; the star then
// takes "a", which fails at "b", and then "ab", after which the rest matches to the end.
bool MatchesFilePattern(std::u16string_view name, std::u16string_view pattern) {
  std::size_t n = 0, p = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == u'?' || ToLowerCase(pattern[p]) == ToLowerCase(name[n]))) {
      ++n, ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++, starN = n;
    } else if (starP != std::u16string_view::npos) {
      // Lets the latest star take one more character and tries the pattern after it again. Earlier
      // stars need no second try, as the latest can take up whatever they would.
      p = starP + 1, n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

DeviceFiles::DeviceFiles(const DeviceRoot& root, DeviceKernel& kernel)
    : root(root), kernel(kernel) {}

// The unnamed parameters, among them share mode and flags, have no effect. On success the last
// error is set too, since it tells the caller whether the file was there before.
HANDLE DeviceFiles::CreateFileW(LPCWSTR fileName, DWORD access, DWORD, const SECURITY_ATTRIBUTES*,
                                DWORD creation, DWORD, HANDLE) {
  auto host = root.ToHostPath(WideView(fileName));
  if (!host) {
    kernel.SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  bool reads = (access & GENERIC_READ) != 0, writes = (access & GENERIC_WRITE) != 0;
  // With neither read nor write access asked for, the file is opened for reading.
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  switch (creation) {
    case CREATE_NEW:
      // O_EXCL makes the check and the creation one step, so an existing file fails with EEXIST,
      // reported as ERROR_FILE_EXISTS.
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      flags |= O_TRUNC;
      break;
    default:
      kernel.SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  // Has to come before the open, which may create the file and so hide whether it existed. It also
  // turns away directories, which POSIX would open for reading.
  struct stat before {};
  bool existed = ::stat(host->c_str(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode)) {
    kernel.SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  UniqueFd fd(::open(host->c_str(), flags, 0644));
  if (!fd) {
    // The error is taken first because fs::exists may change errno. A missing parent folder then
    // turns file not found into path not found.
    DWORD error = ErrorOfErrno(errno);
    if (error == ERROR_FILE_NOT_FOUND && !fs::exists(host->parent_path()))
      error = ERROR_PATH_NOT_FOUND;
    kernel.SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle =
      kernel.Handles().Insert(std::make_shared<FileObject>(std::move(fd)), ObjectType::File);
  bool reportsExisting = creation == CREATE_ALWAYS || creation == OPEN_ALWAYS;
  kernel.SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// Repeats short reads until the count is reached or the file ends. With 60 bytes left and 100
// asked for, the reads return 60 and 0, and the call succeeds with 60; at the end of the file it
// succeeds with 0.
BOOL DeviceFiles::ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, LPDWORD bytesRead, void*) {
  auto object = kernel.Handles().FindAs<FileObject>(file, ObjectType::File);
  if (!object) {
    kernel.SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD total = 0;
  while (total < bytesToRead) {
    ssize_t n = ::read(object->Fd(), static_cast<char*>(buffer) + total, bytesToRead - total);
    // A signal interrupted the read before it moved data, so the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      kernel.SetLastError(ErrorOfErrno(errno));
      return FALSE;
    }
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (bytesRead != nullptr) *bytesRead = total;
  return TRUE;
}

// One write may take only part of the data, so the loop goes on from total until all is written.
BOOL DeviceFiles::WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite,
                            LPDWORD bytesWritten, void*) {
  auto object = kernel.Handles().FindAs<FileObject>(file, ObjectType::File);
  if (!object) {
    kernel.SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD total = 0;
  while (total < bytesToWrite) {
    ssize_t n =
        ::write(object->Fd(), static_cast<const char*>(buffer) + total, bytesToWrite - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Earlier rounds may have written data before this failure, and the caller learns how much.
      if (bytesWritten != nullptr) *bytesWritten = total;
      kernel.SetLastError(ErrorOfErrno(errno));
      return FALSE;
    }
    total += static_cast<DWORD>(n);
  }
  if (bytesWritten != nullptr) *bytesWritten = total;
  return TRUE;
}

DWORD DeviceFiles::GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  auto object = kernel.Handles().FindAs<FileObject>(file, ObjectType::File);
  struct stat status {};
  if (!object || ::fstat(object->Fd(), &status) != 0) {
    kernel.SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  auto size = static_cast<std::uint64_t>(status.st_size);
  if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
  // Clears the last error because a valid low half can equal INVALID_FILE_SIZE: a size of
  // 0x1FFFFFFFF returns 0xFFFFFFFF, and only the last error tells it from a failure.
  kernel.SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFF);
}

DWORD DeviceFiles::SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  auto object = kernel.Handles().FindAs<FileObject>(file, ObjectType::File);
  if (!object) {
    kernel.SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // With a high part, both halves pass through 32-bit unsigned types, so that a low half with its
  // top bit set does not spread into the high one: high 1 and low 0x80000000 make 0x180000000,
  // high -1 and low -10 make -10. Without a high part, distance is itself signed.
  std::int64_t offset =
      distanceHigh != nullptr
          ? static_cast<std::int64_t>((std::uint64_t(std::uint32_t(*distanceHigh)) << 32) |
                                      std::uint32_t(distance))
          : distance;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  off_t position = ::lseek(object->Fd(), offset, whence);
  if (position < 0) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(position >> 32);
  return static_cast<DWORD>(position & 0xFFFFFFFF);
}

// Cuts or extends the file to the handle's current position, so the caller moves there first with
// SetFilePointer. A part added by extending reads as zeros.
BOOL DeviceFiles::SetEndOfFile(HANDLE file) {
  auto object = kernel.Handles().FindAs<FileObject>(file, ObjectType::File);
  if (!object) {
    kernel.SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  off_t position = ::lseek(object->Fd(), 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(object->Fd(), position) != 0) {
    kernel.SetLastError(ErrorOfErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL DeviceFiles::DeleteFileW(LPCWSTR fileName) {
  auto host = root.ToHostPath(WideView(fileName));
  if (!host) {
    kernel.SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  struct stat status {};
  // lstat looks at a symbolic link itself, so a link to a directory is removed as a link and only
  // a real directory is refused.
  if (::lstat(host->c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    kernel.SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::unlink(host->c_str()) != 0) {
    kernel.SetLastError(ErrorOfErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL DeviceFiles::MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) {
  auto from = root.ToHostPath(WideView(existingName));
  auto to = root.ToHostPath(WideView(newName));
  if (!from || !to) {
    kernel.SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
    // Without the flag an existing target is kept: link, then unlink the old name.
    if (::link(from->c_str(), to->c_str()) != 0) {
      // Linking fails if the target exists, with no gap between check and creation in which
      // another process could add it.
      kernel.SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorOfErrno(errno));
      return FALSE;
    }
    ::unlink(from->c_str());
    return TRUE;
  }
  // rename puts the file in place of an existing target in one step, so the new name never goes
  // missing in between.
  if (::rename(from->c_str(), to->c_str()) != 0) {
    kernel.SetLastError(ErrorOfErrno(errno));
    return FALSE;
  }
  return TRUE;
}

// Creates only the last folder of the path; mkdir fails when its parent is missing.
BOOL DeviceFiles::CreateDirectoryW(LPCWSTR pathName, const SECURITY_ATTRIBUTES*) {
  auto host = root.ToHostPath(WideView(pathName));
  if (!host) {
    kernel.SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::mkdir(host->c_str(), 0755) != 0) {
    kernel.SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorOfErrno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD DeviceFiles::GetFileAttributesW(LPCWSTR fileName) {
  auto host = root.ToHostPath(WideView(fileName));
  struct stat status {};
  // stat runs only with a host path, so errno is read below only when stat has set it.
  if (!host || ::stat(host->c_str(), &status) != 0) {
    kernel.SetLastError(host ? ErrorOfErrno(errno) : ERROR_ACCESS_DENIED);
    return INVALID_FILE_ATTRIBUTES;
  }
  return S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

// Lists the folder at once and keeps every match, so files added or removed later do not change
// what FindNextFileW returns. The pattern applies to the last part of the path only.
HANDLE DeviceFiles::FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* found) {
  std::u16string_view full = WideView(pattern);
  std::size_t slash = full.find_last_of(u"\\/");
  if (slash == std::u16string_view::npos || found == nullptr) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string folder(full.substr(0, slash));
  std::u16string_view namePattern = full.substr(slash + 1);
  // For "\*.txt" the part before the separator is empty and stands for the root folder; for
  // "\a\*.txt" it is "\a".
  auto host = root.ToHostPath(folder.empty() ? u"\\" : folder);
  if (!host) {
    kernel.SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<SearchObject>();
  std::error_code error;
  // The error_code forms report an unreadable folder through error instead of throwing. The
  // iterator leaves out "." and "..", and its order is unspecified.
  for (fs::directory_iterator it(*host, error), end; !error && it != end; it.increment(error)) {
    std::u16string name = ToUtf16(it->path().filename().string());
    struct stat status {};
    // An entry that stat cannot reach, such as a link without a target or a file just deleted, is
    // left out.
    if (MatchesFilePattern(name, namePattern) && ::stat(it->path().c_str(), &status) == 0) {
      search->matches.push_back(FindDataOf(it->path(), status));
    }
  }
  if (search->matches.empty()) {
    kernel.SetLastError(error ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *found = search->matches[search->next++];
  // The first match is already handed out, so next is 1 here and FindNextFileW goes on with the
  // second.
  return kernel.Handles().Insert(search, ObjectType::FileSearch);
}

BOOL DeviceFiles::FindNextFileW(HANDLE searchHandle, WIN32_FIND_DATAW* found) {
  auto search = kernel.Handles().FindAs<SearchObject>(searchHandle, ObjectType::FileSearch);
  if (!search || found == nullptr) {
    kernel.SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // next stays at the end, so further calls give ERROR_NO_MORE_FILES again until the search is
  // closed.
  if (search->next >= search->matches.size()) {
    kernel.SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *found = search->matches[search->next++];
  return TRUE;
}

BOOL DeviceFiles::FindClose(HANDLE search) {
  // The type is checked before closing, so a file's handle passed here is refused and stays open.
  if (!kernel.Handles().FindAs<SearchObject>(search, ObjectType::FileSearch)) {
    kernel.SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return kernel.CloseHandle(search);
}

}  // namespace corv::device
