// `status`: what a user of the device needs to see at a glance: whether it runs and
// what services it runs, whether Corvane is installed and registered, its settings in
// words, the scheduled starts, the pending notifications, the programs running and
// each store's mail. The report is made once, as JSON; --json prints it as it is, and
// the plain form is written from it.
#include <iostream>
#include <nlohmann/json.hpp>

#include "base/SystemNames.h"
#include "device/host/CorvanePackage.h"
#include "device/host/CorvaneSettings.h"
#include "device/host/DeviceHost.h"
#include "device/host/TerminalText.h"
#include "device/host/Verb.h"
#include "device/system/clock/DeviceClock.h"
#include "device/system/control/HostProtocol.h"
#include "device/system/database/PropertyVolume.h"
#include "device/system/messaging/DeviceMessaging.h"
#include "device/system/messaging/MailServer.h"
#include "device/system/messaging/RuleClients.h"
#include "device/system/messaging/SqliteMessageStores.h"
#include "device/system/process/DeviceProcesses.h"
#include "device/system/registry/SqliteRegistry.h"
#include "device/system/services/DeviceScheduler.h"
#include "platform/Files.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "settings/SleepWindow.h"
#include "store/NotificationStore.h"
#include "text/Utf.h"

namespace corv::host {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char16_t* kServiceKey = u"Services\\CorvSvc";

std::string TimeText(std::int64_t localTicks) {
  return ShownTime(device::DeviceClock::FormatIso(localTicks, false));
}

// The remainders keep both numbers to two digits, so the text fits the buffer with its terminator:
// 7 and 5 give "07:05".
std::string HourMinute(unsigned hour, unsigned minute) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u:%02u", hour % 100, minute % 100);
  return text;
}

// A text value of a key; empty when the value is absent or no text.
std::string ReadText(SettingsRegistry& key, const char16_t* name) {
  // Zeroed first, because the result of the read is not looked at: a read that writes nothing
  // leaves empty text.
  char16_t text[settings::kTextCapacity] = {};
  DWORD count = settings::kTextCapacity;
  key.ReadText(name, text, &count);
  return ToUtf8(text);
}

// A stopped device gives the one member "running"; pid and services are present only when it runs,
// and PrintReport depends on that. Report calls this outside its part helper, so a host that does
// not answer ends the whole verb rather than being listed as unreadable.
Json Running(const device::DeviceRoot& root) {
  Json running = {{"running", false}};
  if (!DeviceHost::IsRunning(root)) return running;
  namespace protocol = device::host_protocol;
  auto answer =
      device::SendControlRequest(root, protocol::ToJson(protocol::HostCommand{protocol::kStatus}));
  if (!answer || !device::Succeeded(*answer))
    throw VerbFailure{"the device runs but does not answer"};
  protocol::StatusAnswer status = protocol::StatusAnswerFrom(*answer);
  running["running"] = true;
  running["pid"] = status.pid;
  running["services"] = status.services;
  return running;
}

// Compares the package's file list with the device's folders and looks up the registrations
// separately, so files without a registration, or the reverse, both show up in the report.
Json Installation(device::Device& device) {
  Json files = Json::array();
  Json missing = Json::array();
  for (const PackageFile& file : kPackage) {
    auto host = device.Root().ToHostPath(Installed(file.installed));
    // Takes the error instead of letting is_regular_file throw. A path that cannot be mapped to
    // the host, or that is no regular file, counts as missing.
    std::error_code error;
    (host && std::filesystem::is_regular_file(*host, error) ? files : missing)
        .push_back(file.installed);
  }
  Json installed = {{"folder", ToUtf8(kInstallFolder)},
                    {"installed", missing.empty()},
                    {"files", files},
                    {"missing", missing}};

  SettingsRegistry service(device.Registry());
  // Stays null when the service key cannot be opened, which PrintInstallation shows as "not
  // registered".
  Json registered = nullptr;
  if (service.OpenKey(HKEY_LOCAL_MACHINE, kServiceKey, KEY_READ) == ERROR_SUCCESS) {
    registered = {{"name", ToUtf8(names::kServiceName)}, {"dll", ReadText(service, u"Dll")}};
  }
  installed["service"] = registered;

  Json clients = Json::array();
  device::RuleClients rules(device);
  for (const device::RuleClientId& id : rules.Registered()) {
    SettingsRegistry server(device.Registry());
    std::u16string path = u"CLSID\\" + id.text + u"\\InprocServer32";
    // A client whose InprocServer32 key cannot be opened is still listed, with an empty dll,
    // because it is registered as a rule client all the same.
    std::string dll;
    if (server.OpenKey(HKEY_CLASSES_ROOT, path.c_str(), KEY_READ) == ERROR_SUCCESS) {
      // The empty name reads the key's default value, where COM registration puts the path of an
      // in-process server.
      dll = ReadText(server, u"");
    }
    clients.push_back({{"clsid", ToUtf8(id.text)}, {"dll", dll}});
  }
  installed["ruleClients"] = clients;
  return installed;
}

Json Settings(device::Device& device) {
  SettingsRegistry key(device.Registry());
  // Null stands for a missing settings key and is not an unreadable part: PrintSettings tests for
  // it before it looks at any member.
  if (key.OpenSettingsKey() != ERROR_SUCCESS) return nullptr;
  // Absent values count as the system's readers count them.
  DWORD disable = 0, alerts = 0, autoDownload = 0, enableSleep = 0, sleepTime = 0;
  key.ReadDword(settings::kDisable, &disable);
  key.ReadDword(settings::kShowNotification, &alerts);
  key.ReadDword(settings::kAutoDownload, &autoDownload);
  key.ReadDword(settings::kEnableSleep, &enableSleep);
  key.ReadDword(settings::kSleepTime, &sleepTime);
  SleepWindow window = SleepWindow::Unpack(sleepTime);
  // Both the switch and a nonzero time are needed for "on". A time of 0 means that no window is
  // set, and the hours are then left out, so readers must test for "from" first.
  Json sleep = {{"on", enableSleep != 0 && sleepTime != 0}};
  if (sleepTime != 0) {
    sleep["from"] = HourMinute(window.fromHour, window.fromMinute);
    sleep["until"] = HourMinute(window.untilHour, window.untilMinute);
  }
  std::string sound = ReadText(key, settings::kSound);
  // ShowNotification is a bit mask: the raw number is kept beside the three flags taken from it,
  // so bits without a name here are not lost. An empty sound setting is replaced by the path of
  // the default file, and soundIsDefault tells the two cases apart.
  return {{"key", "HKEY_CURRENT_USER\\" + ToUtf8(settings::kKeyPath)},
          {"Disable", disable},
          {"alerts",
           {{"ShowNotification", alerts},
            {"window", (alerts & settings::kAlertWindow) != 0},
            {"sound", (alerts & settings::kAlertSound) != 0},
            {"vibrate", (alerts & settings::kAlertVibrate) != 0}}},
          {"sleepWindow", sleep},
          {"autoDownload", autoDownload != 0},
          {"sound", sound.empty() ? ToUtf8(Installed("Notify.wav")) : sound},
          {"soundIsDefault", sound.empty()},
          {"AccountQueue", ReadAccountQueue(device)}};
}

Json ScheduledStarts(device::Device& device) {
  Json starts = Json::array();
  auto pending = device.Scheduler().Pending();
  // Thrown rather than returned as an empty list, which would be printed as "none".
  if (!pending) throw VerbFailure{pending.ErrorMessage()};
  for (const device::PendingStart& start : *pending) {
    starts.push_back({{"at", TimeText(start.localTicks)}, {"program", ToUtf8(start.path)}});
  }
  return starts;
}

// The records of the notification database, newest first, read without changing
// the volume.
Json Notifications(const device::DeviceRoot& root) {
  Json records = Json::array();
  auto host = root.ToHostPath(kNotificationVolume);
  std::error_code error;
  // No volume file simply means no notifications, as does a volume without the database further
  // down. A file that exists but does not open as a volume is a failure.
  if (!host || !std::filesystem::exists(*host, error)) return records;
  DWORD failure = 0;
  auto volume = device::PropertyVolume::Open(*host, OPEN_EXISTING, failure);
  if (!volume) throw VerbFailure{ToUtf8(kNotificationVolume) + " is not a database volume"};
  auto database = volume->FindDatabase(0, kNotificationDatabase);
  if (!database) return records;
  // The database's first sort order, or -1 when it has none.
  int order = database->sortOrders.empty() ? -1 : 0;
  // An oid of 0 marks the end of the records; SeekFrom moves one record on from the current
  // position.
  for (auto at = volume->SeekFirst(*database, order, 0, false); at.oid != 0;
       at = volume->SeekFrom(*database, order, at, 1)) {
    auto properties = volume->ReadRecord(*database, at.oid);
    // A record that cannot be read is passed over, and the rest are still shown.
    if (!properties) continue;
    Json record = {{"record", at.oid}};
    for (const device::StoredProperty& property : *properties) {
      if (property.id == kAccountNameTag) {
        // A value of another type than expected is left out instead of failing the record.
        // PrintReport therefore reads account and arrived with defaults.
        if (auto* text = std::get_if<std::u16string>(&property.value))
          record["account"] = ToUtf8(*text);
      } else if (property.id == kArrivalTimeTag) {
        if (auto* ticks = std::get_if<std::int64_t>(&property.value))
          record["arrived"] = TimeText(*ticks);
      }
    }
    records.push_back(record);
  }
  return records;
}

Json Programs(const device::DeviceRoot& root) {
  Json programs = Json::array();
  for (const device::DeviceProcess& process : device::RunningDeviceProcesses(root)) {
    programs.push_back({{"pid", process.pid}, {"program", ToUtf8(process.devicePath)}});
  }
  return programs;
}

// Unlike a missing folder, a store list or a count that fails gives up the whole section: the
// exception reaches Report, which lists "stores" as unreadable with the reason.
Json Stores(device::Device& device) {
  auto stores = device.Messaging().Stores();
  if (!stores) throw VerbFailure{stores.ErrorMessage()};
  auto all = (*stores)->Stores();
  if (!all) throw VerbFailure{all.ErrorMessage()};
  Json shown = Json::array();
  for (const device::StoreInfo& store : *all) {
    Json entry = {{"name", ToUtf8(store.name)}};
    for (device::FolderRole role : {device::FolderRole::Inbox, device::FolderRole::Outbox}) {
      auto folder = (*stores)->Folder(store.object.id, role);
      // A lookup that fails and a folder that does not exist are treated alike: the member is left
      // out, and the printing tests for it.
      if (!folder || !*folder) continue;
      auto counts = (*stores)->FolderCounts((*folder)->id);
      if (!counts) throw VerbFailure{counts.ErrorMessage()};
      if (role == device::FolderRole::Inbox) {
        // The pair holds the number of messages and then the unread ones; the Outbox below shows
        // just the first.
        entry["inbox"] = {{"messages", counts->first}, {"unread", counts->second}};
      } else {
        entry["outbox"] = counts->first;
      }
    }
    if (store.kind == device::StoreKind::Account) {
      auto waiting = device::MailServer(device.Root(), store.name).Waiting();
      // Null says that the waiting mail could not be read, which differs from 0. Stores of other
      // kinds have no such member at all.
      entry["waitingOnServer"] = waiting ? Json(waiting->size()) : Json(nullptr);
    }
    shown.push_back(entry);
  }
  return shown;
}

// Builds the one object that both output forms use. Json here is the ordered kind, so the sequence
// of assignments below is also the sequence of members in the --json output.
Json Report(const device::DeviceRoot& root) {
  device::Device& device = device::BindThisDevice(root.Root(), "corvdevice");
  Json report = {{"device", root.Root().string()}};
  // Merges Running's members into the top level, so "running", "pid" and "services" stand beside
  // "device".
  report.update(Running(root));
  report["clock"] = TimeText(device.Clock().NowLocalTicks());
  // A part that cannot be read (a damaged file, say) is named in "unreadable" with
  // its reason, and the others are still told.
  auto part = [&report](const char* name, auto&& read) {
    try {
      report[name] = read();
    } catch (const VerbFailure& failure) {
      report["unreadable"][name] = failure.message;
    }
  };
  // These names are looked up again in PrintReport, both as members and in "unreadable"; a renamed
  // part has to change in both places.
  part("corvane", [&] { return Installation(device); });
  part("settings", [&] { return Settings(device); });
  part("scheduledStarts", [&] { return ScheduledStarts(device); });
  part("notifications", [&] { return Notifications(root); });
  part("programs", [&] { return Programs(root); });
  part("stores", [&] { return Stores(device); });
  return report;
}

// Joins with ", " and leaves the names as they are, without the Printable step that Text applies.
// PrintSettings adds that step for the account names.
std::string Listed(const Json& names) {
  std::string text;
  for (const Json& name : names) text += (text.empty() ? "" : ", ") + name.get<std::string>();
  return text;
}

// The value must be a string: get throws on null or a number, so callers test optional members
// beforehand.
std::string Text(const Json& value) { return Printable(value.get<std::string>()); }

void PrintInstallation(const Json& corvane) {
  std::string folder = Text(corvane["folder"]);
  // Three cases: nothing missing, nothing found, and a mixture, for which the missing files are
  // named since they are what the user has to act on.
  if (corvane["installed"].get<bool>()) {
    std::cout << "Corvane: installed in " << folder << ": " << Listed(corvane["files"]) << "\n";
  } else if (corvane["files"].empty()) {
    std::cout << "Corvane: not installed (nothing in " << folder << ")\n";
  } else {
    std::cout << "Corvane: partly installed in " << folder << "; missing "
              << Listed(corvane["missing"]) << "\n";
  }
  const Json& service = corvane["service"];
  std::cout << "  service " << ToUtf8(names::kServiceName) << ": "
            << (service.is_null() ? "not registered" : "registered, " + Text(service["dll"]))
            << "\n";
  if (corvane["ruleClients"].empty()) std::cout << "  SMS rule clients: none registered\n";
  for (const Json& client : corvane["ruleClients"]) {
    std::cout << "  SMS rule client " << Text(client["clsid"]) << ": registered, "
              << Text(client["dll"]) << "\n";
  }
}

void PrintSettings(const Json& settings) {
  if (settings.is_null()) {
    std::cout << "settings: no settings key HKEY_CURRENT_USER\\" << ToUtf8(settings::kKeyPath)
              << " (install Corvane)\n";
    return;
  }
  std::cout << "settings (" << Text(settings["key"]) << "):\n";
  DWORD disable = settings["Disable"];
  std::cout << "  Disable: " << disable
            << (disable == 0 ? " (active: SMS and new mail are handled)"
                             : " (stopped: SMS and new mail are ignored)")
            << "\n";
  const Json& alerts = settings["alerts"];
  std::string kinds;
  for (auto [name, shown] :
       {std::pair{"window", "notification window"}, {"sound", "sound"}, {"vibrate", "vibration"}}) {
    // The first of each pair is a member name written by Settings, the second the words shown.
    // Window and vibrate set gives "notification window, vibration"; none set leaves the text
    // empty and is shown as "off".
    if (alerts[name].get<bool>()) kinds += (kinds.empty() ? "" : ", ") + std::string(shown);
  }
  std::cout << "  alerts: " << (kinds.empty() ? "off" : kinds) << " (ShowNotification "
            << alerts["ShowNotification"].get<DWORD>() << ")\n";
  const Json& sleep = settings["sleepWindow"];
  std::cout << "  sleep window: ";
  // With 22:00 and 07:00 set, this prints "on, 22:00 to 07:00" or "off (set to 22:00 to 07:00)",
  // so a window that is switched off still shows its hours. Without hours it is plain "off".
  if (sleep.contains("from")) {
    std::cout << (sleep["on"].get<bool>() ? "on, " : "off (set to ") << Text(sleep["from"])
              << " to " << Text(sleep["until"]) << (sleep["on"].get<bool>() ? "" : ")") << "\n";
  } else {
    std::cout << "off\n";
  }
  std::cout << "  auto download: " << (settings["autoDownload"].get<bool>() ? "on" : "off") << "\n";
  std::cout << "  sound file: " << Text(settings["sound"])
            << (settings["soundIsDefault"].get<bool>() ? " (the default)" : "") << "\n";
  std::cout << "  AccountQueue: "
            << (settings["AccountQueue"].empty() ? "empty"
                                                 : Printable(Listed(settings["AccountQueue"])))
            << "\n";
}

// Writes the plain form from the report alone and asks the device nothing more, so both forms
// describe the same moment.
void PrintReport(const Json& report) {
  if (report["running"].get<bool>()) {
    std::cout << "running (pid " << report["pid"].get<long>() << "): " << Text(report["device"])
              << "\n";
  } else {
    std::cout << "stopped: " << Text(report["device"]) << "\n";
  }
  std::cout << "device time: " << Text(report["clock"]) << "\n";
  // A stopped device has no "services" member; the default makes the loop run zero times.
  for (const Json& service : report.value("services", Json::array())) {
    std::cout << "  service " << Text(service["service"]) << " as " << Text(service["device"])
              << " from " << Text(service["dll"]) << "\n";
  }
  const Json unreadable = report.value("unreadable", Json::object());
  // Has to be asked before a part is used. The report is const here, and indexing a const object
  // with a missing key is undefined in this library, so a part listed as unreadable must not be
  // touched.
  auto told = [&unreadable](const std::string& title, const char* name) {
    if (!unreadable.contains(name)) return true;
    std::cout << title << ": cannot be read: " << Text(unreadable[name]) << "\n";
    return false;
  };
  if (told("Corvane", "corvane")) PrintInstallation(report["corvane"]);
  if (told("settings", "settings")) PrintSettings(report["settings"]);
  // Shared form of the list parts: the reason when unreadable, the title with "none" when empty,
  // otherwise one indented line an item, worded by the function passed in.
  auto section = [&report, &told](const std::string& title, const char* name, auto&& line) {
    if (!told(title, name)) return;
    const Json& items = report[name];
    std::cout << title << ":" << (items.empty() ? " none" : "") << "\n";
    for (const Json& item : items) std::cout << "  " << line(item) << "\n";
  };
  section("scheduled starts", "scheduledStarts",
          [](const Json& start) { return Text(start["at"]) + " " + Text(start["program"]); });
  // The defaults cover records that came without an account or an arrival time: the name is then
  // blank and the time "-".
  section("pending notifications", "notifications", [](const Json& record) {
    return Text(record.value("account", Json(""))) + ", recorded " +
           Text(record.value("arrived", Json("-")));
  });
  section("programs running", "programs", [](const Json& program) {
    return std::to_string(program["pid"].get<long>()) + " " + Text(program["program"]);
  });
  // A full line reads "Work: Inbox 12 (3 unread), Outbox 1, 4 waiting on the server".
  section("stores", "stores", [](const Json& store) {
    std::string line = Text(store["name"]) + ":";
    if (store.contains("inbox")) {
      line += " Inbox " + std::to_string(store["inbox"]["messages"].get<long>()) + " (" +
              std::to_string(store["inbox"]["unread"].get<long>()) + " unread)";
    }
    if (store.contains("outbox")) {
      line += ", Outbox " + std::to_string(store["outbox"].get<long>());
    }
    // Both tests are needed: the member is absent for stores that are not accounts and null when
    // the server's mail could not be read.
    if (store.contains("waitingOnServer") && !store["waitingOnServer"].is_null()) {
      line +=
          ", " + std::to_string(store["waitingOnServer"].get<long>()) + " waiting on the server";
    }
    return line;
  });
}

}  // namespace

void AddStatusVerb(CLI::App& app, VerbContext& context) {
  auto* status = app.add_subcommand(
      "status",
      "whether the device runs and what it runs; Corvane's installation, settings and "
      "schedule; the pending notifications, the programs running and each store's mail");
  auto* json =
      status->add_flag("--json")->description("print the report as one JSON object, for scripts");
  // Holds the context by reference, so it must outlive the parsing that runs this callback. The
  // json option is a pointer owned by the app.
  status->callback([&context, json] {
    // Finished before anything is printed, so a failure thrown from here leaves no half-written
    // report on standard output.
    Json report = Report(context.RequireDevice());
    if (json->count() > 0) {
      // Bytes that are not valid UTF-8, in a host path for example, are replaced in the output; by
      // default dump would throw on them.
      std::cout << report.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
      PrintReport(report);
    }
    // A report with parts missing is not a success, though it tells what it can.
    if (report.contains("unreadable")) {
      std::string parts;
      for (const auto& [name, reason] : report["unreadable"].items()) {
        parts += (parts.empty() ? "" : ", ") + name;
      }
      // Thrown after the report has been printed, so the reader gets both the readable parts and
      // the failure.
      throw VerbFailure{"part of the device cannot be read (" + parts + "); the report says why"};
    }
  });
}

}  // namespace corv::host
