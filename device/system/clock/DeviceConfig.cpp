/*
 * Keeps the device's settings in a JSON file, with a cached copy for readers. Read compares the
 * file's stamp with that of the cache and parses again only when they differ. Update works from
 * the file itself under a lock and leaves the cache alone, so the next Read notices the new stamp.
 */
#include "device/system/clock/DeviceConfig.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/UniqueResource.h"

namespace corv::device {
namespace {

using Json = nlohmann::ordered_json;

DeviceSettings FromJson(const Json& json) {
  DeviceSettings settings;
  if (!json.is_object()) return settings;
  // A missing key keeps the default from DeviceSettings.
  settings.clockOffsetMs = json.value("clockOffsetMs", settings.clockOffsetMs);
  settings.timeZone = json.value("timeZone", settings.timeZone);
  settings.locale = json.value("locale", settings.locale);
  settings.mailSizeLimitKb = json.value("mailSizeLimitKb", settings.mailSizeLimitKb);
  return settings;
}

Json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return Json::object();
  // With exceptions off, malformed text yields a discarded value, which is no object and so
  // becomes an empty one.
  Json json = Json::parse(in, nullptr, false);
  return json.is_object() ? json : Json::object();
}

Result<void> WriteJson(const std::filesystem::path& file, const Json& json) {
  std::filesystem::path temporary = file;
  // The temporary file lies beside the target, so the rename stays within one directory. Its name
  // is fixed, so writers must not overlap; Update's lock sees to that among its callers.
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << json.dump(2) << "\n";
    if (!out.flush()) return Error{"cannot write " + temporary.string()};
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) return Error{"cannot replace " + file.string() + ": " + error.message()};
  return {};
}

// Overwrites the four known keys and leaves any others in place, so an update does not lose them.
Json Merge(Json json, const DeviceSettings& settings) {
  json["clockOffsetMs"] = settings.clockOffsetMs;
  json["timeZone"] = settings.timeZone;
  json["locale"] = settings.locale;
  json["mailSizeLimitKb"] = settings.mailSizeLimitKb;
  return json;
}

}  // namespace

DeviceConfig::DeviceConfig(std::filesystem::path file) : file(std::move(file)) {}

Result<void> DeviceConfig::Create(const std::filesystem::path& file,
                                  const DeviceSettings& settings) {
  return WriteJson(file, Merge(Json::object(), settings));
}

DeviceSettings DeviceConfig::Read() {
  struct stat status {};
  Stamp stamp;
  // The stamp is taken before the file is read. If the file is replaced in between, newer content
  // is cached under the older stamp, and the next Read loads it again. A missing file leaves the
  // default stamp.
  if (::stat(file.c_str(), &status) == 0) {
    stamp = {static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
             static_cast<std::int64_t>(status.st_size), static_cast<std::uint64_t>(status.st_ino)};
  }
  std::lock_guard lock(mutex);
  if (!(stamp == cachedStamp)) {
    cached = FromJson(ReadJson(file));
    cachedStamp = stamp;
  }
  return cached;
}

Result<void> DeviceConfig::Update(const std::function<void(DeviceSettings&)>& change) {
  std::filesystem::path lockPath = file;
  lockPath += ".lock";
  // The lock is on a separate file because a change replaces the settings file, and a lock on that
  // would stay with the replaced one.
  UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!lock || ::flock(lock.Get(), LOCK_EX) != 0) return Error{"cannot lock " + lockPath.string()};
  Json json = ReadJson(file);
  DeviceSettings settings = FromJson(json);
  // Runs with the lock held, so change must not call Update: the second flock would wait for the
  // first for ever.
  change(settings);
  return WriteJson(file, Merge(std::move(json), settings));
}

}  // namespace corv::device
