/*
 * Builds a new device folder step by step and empties it again when a step fails. CreateDevice
 * checks the locale and the account names before it touches the disk, PrepareFolder decides
 * whether the folder may be used, and WriteLayout fills it: folders, journal, registry, sounds,
 * message stores with their mail servers, and last the config file. That file is the mark of a
 * device: PrepareFolder empties a folder only if it has one. The first error ends the run.
 */
#include "device/system/DeviceSetup.h"

#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "device/system/clock/DeviceConfig.h"
#include "device/system/clock/DeviceLocale.h"
#include "device/system/messaging/MailServer.h"
#include "device/system/messaging/SqliteMessageStores.h"
#include "device/system/registry/SqliteRegistry.h"
#include "device/system/shell/WaveFile.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace fs = std::filesystem;

namespace {

// The folders of a new phone's object store.
constexpr const char* kDeviceFolders[] = {"Windows", "Program Files", "Application Data"};

// The sound a new phone plays for new mail.
constexpr const char16_t* kDefaultMailSound = u"\\Windows\\Default.wav";
constexpr DWORD kDefaultSystemVolume = 5;

// Removes everything inside folder, keeping the folder itself.
Result<void> RemoveContents(const fs::path& folder) {
  std::error_code error;
  // The paths are collected first and removed afterwards, because it is unspecified whether a
  // running directory_iterator notices entries that disappear.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(it->path());
  }
  // A failed increment turns the iterator into the end iterator, so an error in mid-listing shows
  // up here, before anything is removed.
  if (error) return Error{"cannot read " + folder.string() + ": " + error.message()};
  for (const fs::path& entry : entries) {
    fs::remove_all(entry, error);
    if (error) return Error{"cannot remove " + entry.string() + ": " + error.message()};
  }
  return {};
}

// Makes sure the folder may receive a new device: missing, empty, or a device that
// the caller asked to replace, whose contents are removed.
Result<void> PrepareFolder(const DeviceRoot& root, bool replace) {
  const fs::path& folder = root.Root();
  std::error_code error;
  fs::file_status status = fs::status(folder, error);
  // A missing folder is fine as it is: WriteLayout creates it along with its subfolders.
  if (!fs::exists(status)) return {};
  if (!fs::is_directory(status)) return Error{folder.string() + " exists and is not a folder"};
  // If is_empty fails, the folder counts as not empty and goes through the checks below.
  if (fs::is_empty(folder, error) && !error) return {};
  // This check stands before the one on replace, so that replace alone never empties a folder
  // without a config file.
  if (!fs::exists(root.ConfigFile(), error)) {
    return Error{folder.string() + " is not empty and holds no device; it is left alone"};
  }
  if (!replace) return Error{"a device exists at " + folder.string()};
  return RemoveContents(folder);
}

// Creates the registry file and writes the starting keys through one SettingsRegistry object.
// WriteText and WriteDword name no key path, so each has to follow the CreateKey it belongs to.
// The steps are chained on result: after the first failure the rest are skipped, and the message
// carries that first error code.
Result<void> WriteDeviceKeys(const fs::path& file) {
  if (auto created = SqliteRegistry::Create(file); !created) return created;
  auto registry = SqliteRegistry::Open(file);
  if (!registry) return Error{registry.ErrorMessage()};
  SettingsRegistry key(**registry);
  LONG result = key.CreateKey(HKEY_CURRENT_USER, settings::kMailSoundKeyPath, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, nullptr);
  if (result == ERROR_SUCCESS) result = key.WriteText(settings::kMailSoundValue, kDefaultMailSound);
  if (result == ERROR_SUCCESS) {
    result = key.CreateKey(HKEY_CURRENT_USER, settings::kSystemSoundKeyPath, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, nullptr);
  }
  if (result == ERROR_SUCCESS) result = key.WriteDword(settings::kInitVol, kDefaultSystemVolume);
  // Keys every phone has, under which components and services register.
  if (result == ERROR_SUCCESS) {
    result =
        key.CreateKey(HKEY_CLASSES_ROOT, u"CLSID", nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr);
  }
  if (result == ERROR_SUCCESS) {
    result = key.CreateKey(HKEY_LOCAL_MACHINE, u"Services", nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           nullptr);
  }
  if (result != ERROR_SUCCESS) {
    return Error{"cannot write the device's keys into " + file.string() + " (error " +
                 std::to_string(result) + ")"};
  }
  return {};
}

// The sounds a new phone brings: its own new-mail sound and a few others, in its
// Windows folder and in the user's sound folder.
Result<void> WriteSounds(const DeviceRoot& root) {
  struct Sound {
    const char16_t* path;
    std::vector<double> notes;
    int noteMs;
  } sounds[] = {
      {kDefaultMailSound, {988, 1319}, 140},
      {u"\\Windows\\Alarm.wav", {880, 0, 880, 0, 880}, 90},
      {u"\\Windows\\Chime.wav", {1047, 784, 523}, 160},
      {u"\\Application Data\\Sounds\\Bells.wav", {1319, 1568, 2093}, 120},
      {u"\\Application Data\\Sounds\\Ring.wav", {440, 554, 440, 554}, 110},
  };
  for (const auto& sound : sounds) {
    auto host = root.ToHostPath(sound.path);
    if (!host) return Error{host.ErrorMessage()};
    std::error_code error;
    // The Sounds folder under Application Data is not among kDeviceFolders, so it is made here.
    // The error is not looked at, since a missing folder makes the stream below fail.
    fs::create_directories(host->parent_path(), error);
    std::vector<std::uint8_t> bytes = MakeTone(sound.notes, sound.noteMs);
    std::ofstream out(*host, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // One test covers opening, writing and flushing: a failure in any of them leaves the stream in
    // a failed state.
    if (!out.flush()) return Error{"cannot write " + host->string()};
  }
  return {};
}

// The phone's own stores, in the order the store table lists them.
constexpr struct {
  const char16_t* name;
  StoreKind kind;
} kPhoneStores[] = {
    {u"SMS", StoreKind::Sms}, {u"MMS", StoreKind::Mms}, {u"ActiveSync", StoreKind::ActiveSync}};

// Makes a message store for each of the phone's own stores and each account. ActiveSync and the
// accounts get a mail server as well; SMS and MMS have none. Open is given the run folder, which
// WriteLayout creates beforehand.
Result<void> WriteStores(const DeviceRoot& root, const std::vector<std::u16string>& accounts) {
  auto stores = SqliteMessageStores::Open(root.MessagingFile(), root.RunDir());
  if (!stores) return Error{stores.ErrorMessage()};
  for (const auto& store : kPhoneStores) {
    if (auto made = (*stores)->EnsureStore(store.name, store.kind); !made) {
      return Error{made.ErrorMessage()};
    }
  }
  if (auto server = MailServer(root, u"ActiveSync").Create(); !server) return server;
  for (const std::u16string& account : accounts) {
    if (auto made = (*stores)->EnsureStore(account, StoreKind::Account); !made) {
      return Error{made.ErrorMessage()};
    }
    if (auto server = MailServer(root, account).Create(); !server) return server;
  }
  return {};
}

Result<void> CheckAccounts(const std::vector<std::u16string>& accounts) {
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    if (auto problem = AccountNameProblem(accounts[i])) return Error{*problem};
    // Each name is compared with those before it, ignoring case: for "Work" and "work" the clash
    // shows at i = 1, k = 0.
    for (std::size_t k = 0; k < i; ++k) {
      if (EqualsIgnoreCase(accounts[k], accounts[i])) {
        return Error{"the account \"" + ToUtf8(accounts[i]) + "\" is named twice"};
      }
    }
  }
  return {};
}

Result<void> WriteLayout(const DeviceRoot& root, const DeviceSetupOptions& options) {
  std::error_code error;
  for (const char* folder : kDeviceFolders) {
    fs::create_directories(root.FsDir() / folder, error);
    if (error)
      return Error{"cannot create " + (root.FsDir() / folder).string() + ": " + error.message()};
  }
  fs::create_directories(root.RunDir(), error);
  if (error) return Error{"cannot create " + root.RunDir().string() + ": " + error.message()};
  // Opening the stream for output creates the journal empty, and flush on the temporary tells
  // whether the opening worked.
  if (!std::ofstream(root.JournalFile()).flush()) {
    return Error{"cannot create " + root.JournalFile().string()};
  }
  if (auto keys = WriteDeviceKeys(root.RegistryFile()); !keys) return keys;
  if (auto sounds = WriteSounds(root); !sounds) return sounds;
  if (auto stores = WriteStores(root, options.accounts); !stores) return stores;
  DeviceSettings settings;
  settings.locale = options.locale;
  // Written last: a folder is a device only once everything else is in place.
  return DeviceConfig::Create(root.ConfigFile(), settings);
}

}  // namespace

std::optional<std::string> AccountNameProblem(std::u16string_view name) {
  std::string shown = "\"" + ToUtf8(name) + "\"";
  if (name.empty()) return "an account needs a name";
  for (const auto& store : kPhoneStores) {
    if (EqualsIgnoreCase(name, store.name)) {
      return shown + " is the name of one of the phone's own stores";
    }
  }
  if (name == u"." || name == u"..") return shown + " cannot name an account";
  for (char16_t c : name) {
    if (c < 0x20 || c == u'/' || c == u'\\') {
      return "an account name names a folder of the mail server, so it cannot hold / \\ or "
             "control characters: " +
             shown;
    }
  }
  // Here the message leaves the name out, as it is not valid text to show.
  if (HasUnpairedSurrogate(name)) return "an account name must be valid text";
  return std::nullopt;
}

Result<void> CreateDevice(const DeviceRoot& root, const DeviceSetupOptions& options) {
  // The options are checked before PrepareFolder runs, so a wrong locale or account name cannot
  // cost the user an existing device.
  if (!DeviceLocale::IsKnown(options.locale)) {
    return Error{"the device knows no locale " + options.locale +
                 "; it knows en-US, en-GB and de-DE"};
  }
  if (auto checked = CheckAccounts(options.accounts); !checked) return checked;
  // With replace, the old device is gone once this succeeds; if WriteLayout then fails, nothing
  // brings it back.
  if (auto prepared = PrepareFolder(root, options.replace); !prepared) return prepared;
  auto written = WriteLayout(root, options);
  if (!written) {
    // The folder was empty or missing before, so everything in it is ours to take back.
    (void)RemoveContents(root.Root());
  }
  return written;
}

}  // namespace corv::device
