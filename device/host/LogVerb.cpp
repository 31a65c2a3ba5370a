// `log`: the device's journal, as lines for people (device time, process, event,
// fields) or as it is (--json), all of it or what the filters keep; with --follow
// what is added to it, from its end unless -n asks for the last entries first.
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "device/host/TerminalText.h"
#include "device/host/Verb.h"
#include "device/system/clock/DeviceClock.h"
#include "device/system/files/Journal.h"

namespace corv::host {
namespace {

using Entry = device::Journal::Fields;
using device::JournalLine;
using device::JournalReader;

struct LogOptions {
  std::int64_t last = 0;
  std::string since;
  std::vector<std::string> events;
};

class JournalFilter {
 public:
  explicit JournalFilter(const LogOptions& options)
      : events(options.events.begin(), options.events.end()) {
    if (options.since.empty()) return;
    since = device::DeviceClock::ParseIso(options.since);
    if (!since) {
      throw VerbFailure{
          "--since \"" + options.since + "\" is not a device time; write YYYY-MM-DD HH:MM[:SS]", 2};
    }
  }

  bool Keeps(const Entry& entry) const {
    if (!events.empty() && !events.contains(entry.value("event", std::string()))) return false;
    if (!since) return true;
    auto time = device::DeviceClock::ParseIso(entry.value("time", std::string()));
    return time && *time >= *since;
  }

 private:
  std::set<std::string> events;
  std::optional<std::int64_t> since;
};

// A field's value for people: a text as it is, in quotes when it is empty or holds a
// space, a quote or an equals sign; anything else as JSON.
std::string ShownValue(const Entry& value) {
  if (!value.is_string())
    return Printable(value.dump(-1, ' ', false, Entry::error_handler_t::replace));
  std::string text = Printable(value.get<std::string>());
  if (!text.empty() && text.find_first_of(" \"=") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// "2026-12-22 23:30:05.120  corvdevice      SmsArrived        from=... text=..."
std::string ForPeople(const Entry& entry) {
  std::string line = ShownTime(entry.value("time", std::string())) + "  " +
                     Padded(Printable(entry.value("process", std::string())), 14) + "  " +
                     Padded(Printable(entry.value("event", std::string())), 16);
  for (const auto& [name, value] : entry.items()) {
    if (name == "time" || name == "process" || name == "event") continue;
    line += "  " + Printable(name) + "=" + ShownValue(value);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

void AddLogVerb(CLI::App& app, VerbContext& context) {
  auto options = std::make_shared<LogOptions>();
  auto* log = app.add_subcommand(
      "log",
      "print the device's journal: one line per entry with the device's time, the process, "
      "the event and its fields");
  auto* last =
      log->add_option("-n,--last", options->last, "only the last N entries (that the filters keep)")
          ->type_name("N");
  log->add_option("--since", options->since, "only entries at or after this device time")
      ->type_name("\"YYYY-MM-DD HH:MM[:SS]\"");
  log->add_option("--event", options->events,
                  "only entries of this event; may be given more than once")
      ->type_name("NAME")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  auto* json = log->add_flag("--json")->description(
      "print the journal's lines as they are: one JSON object each");
  auto* follow =
      log->add_flag("--follow,-f")
          ->description(
              "keep printing what is added, until interrupted; from the journal's end unless -n is given");
  log->callback([&context, options, last, json, follow] {
    if (options->last < 0) throw VerbFailure{"-n takes a number of entries, 0 or more", 2};
    device::DeviceRoot root = context.RequireDevice();
    JournalFilter filter(*options);
    bool asJson = json->count() > 0;
    auto print = [&](const JournalLine& line) {
      // A JSON line holds no raw C0 control; DEL and C1 controls, which JSON allows
      // raw, are written as the equal \u escapes.
      std::cout << (asJson ? Printable(line.text) : ForPeople(line.entry)) << "\n";
    };
    JournalReader reader(root.JournalFile());
    std::vector<JournalLine> kept;
    for (JournalLine& line : reader.ReadOn()) {
      if (filter.Keeps(line.entry)) kept.push_back(std::move(line));
    }
    bool following = follow->count() > 0;
    std::size_t shown = kept.size();
    if (last->count() > 0) {
      shown = std::min(shown, static_cast<std::size_t>(options->last));
    } else if (following) {
      shown = 0;
    }
    for (std::size_t i = kept.size() - shown; i < kept.size(); ++i) print(kept[i]);
    std::cout.flush();
    while (following) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (const JournalLine& line : reader.ReadOn()) {
        if (filter.Keeps(line.entry)) print(line);
      }
      std::cout.flush();
    }
  });
}

}  // namespace corv::host
