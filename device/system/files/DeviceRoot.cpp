/*
 * Translates between device paths and host paths in the object store, and picks the device's
 * folder. Both directions end in one containment test: store and candidate are canonicalised,
 * which follows links, and the candidate must begin with every component of the store. ToHostPath
 * first settles letter case component by component, and returns the path it built that way, not
 * the canonical one. Nothing is cached, so each call reads the file system afresh.
 */
#include "device/system/files/DeviceRoot.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace fs = std::filesystem;

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Compares whole components, so /d/fs2/a is not inside /d/fs although the strings share a prefix.
// A folder counts as inside itself.
bool IsInside(const fs::path& path, const fs::path& folder) {
  auto [end, unused] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// The entry of folder whose name equals name without regard to case, if any.
std::optional<std::string> FindIgnoringCase(const fs::path& folder, std::u16string_view name) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string entry = it->path().filename().string();
    if (EqualsIgnoreCase(ToUtf16(entry), name)) return entry;
  }
  return std::nullopt;
}

}  // namespace

DeviceRoot::DeviceRoot(fs::path root) : root(std::move(root)) {}

fs::path DeviceRoot::Locate(const std::optional<fs::path>& option) {
  if (option && !option->empty()) return fs::absolute(*option);
  if (const char* env = std::getenv("CORVANE_DEVICE"); env != nullptr && *env != 0) {
    return fs::absolute(env);
  }
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/") / ".local/share/corvane/device";
}

bool DeviceRoot::Exists() const {
  std::error_code error;
  return fs::is_regular_file(ConfigFile(), error) && fs::is_directory(FsDir(), error);
}

Result<fs::path> DeviceRoot::ToHostPath(std::u16string_view devicePath) const {
  auto refuse = [&](const char* why) {
    return Error{"device path \"" + ToUtf8(devicePath) + "\" " + why};
  };
  if (devicePath.empty() || !IsSeparator(devicePath.front())) return refuse("is not absolute");
  if (devicePath.find(u'\0') != std::u16string_view::npos) return refuse("holds a NUL character");

  std::vector<std::u16string_view> components;
  std::size_t start = 0;
  while (start < devicePath.size()) {
    std::size_t end = start;
    while (end < devicePath.size() && !IsSeparator(devicePath[end])) ++end;
    std::u16string_view component = devicePath.substr(start, end - start);
    if (component == u"." || component == u"..") return refuse("leaves the object store");
    // Doubled and trailing separators leave empty components, which are dropped; a lone separator
    // therefore gives the store's own folder.
    if (!component.empty()) components.push_back(component);
    start = end + 1;
  }

  fs::path host = FsDir();
  bool matching = true;
  for (std::u16string_view component : components) {
    std::string written = ToUtf8(component);
    std::error_code error;
    // An exact match wins over one that differs in case. After the first component without a match
    // the rest are appended as written: with only "Windows" on disk, \windows\New\a.txt becomes
    // Windows/New/a.txt.
    if (matching && !fs::exists(host / written, error)) {
      if (auto found = FindIgnoringCase(host, component)) {
        written = *found;
      } else {
        matching = false;
      }
    }
    host /= written;
  }

  std::error_code error;
  fs::path base = fs::weakly_canonical(FsDir(), error);
  // weakly_canonical accepts a tail that does not exist yet, so the path of a file about to be
  // created can be tested too.
  fs::path resolved = fs::weakly_canonical(host, error);
  if (error || !IsInside(resolved, base)) return refuse("leaves the object store");
  return host;
}

std::optional<std::u16string> DeviceRoot::ToDevicePath(const fs::path& hostPath) const {
  std::error_code error;
  fs::path base = fs::weakly_canonical(FsDir(), error);
  fs::path resolved = fs::weakly_canonical(hostPath, error);
  if (error || !IsInside(resolved, base)) return std::nullopt;
  std::u16string device;
  // Starts after the store's own components; the store itself leaves nothing over and becomes "\".
  for (auto it = std::next(resolved.begin(), std::distance(base.begin(), base.end()));
       it != resolved.end(); ++it) {
    if (it->empty()) continue;
    device += u'\\';
    device += ToUtf16(it->string());
  }
  return device.empty() ? u"\\" : device;
}

}  // namespace corv::device
