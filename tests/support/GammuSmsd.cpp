/*
 * Runs a real gammu-smsd daemon on a dummy phone kept in a temporary folder. Receive places
 * message files in the phone's inbox, WaitUntilTaken waits for the daemon to empty it, and Sent
 * reads back the files of the daemon's sent folder. The two processes share only files and
 * signals, so each wait polls. A pid of zero means that no daemon is to be signalled.
 */
#include "support/GammuSmsd.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/RunProgram.h"
#include "support/WaitUntil.h"

namespace corv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The settings the fixture sets itself: its log, and polls every second so that an
// SMS is taken at once.
constexpr const char* kOwnSettings[] = {"LogFile",          "DebugLevel",      "CommTimeout",
                                        "ReceiveFrequency", "StatusFrequency", "LoopSleep",
                                        "MultipartTimeout", "CheckSecurity",   "CheckBattery",
                                        "CheckSignal",      "CheckNetwork"};

// Gives the text before the first equals sign without surrounding spaces, so "LogFile = x" gives
// "LogFile". A line without the sign is taken whole.
std::string Key(const std::string& line) {
  std::size_t equals = line.find('=');
  std::string key = line.substr(0, equals);
  while (!key.empty() && key.back() == ' ') key.pop_back();
  while (!key.empty() && key.front() == ' ') key.erase(0, 1);
  return key;
}

bool IsOwnSetting(const std::string& line) {
  for (const char* own : kOwnSettings) {
    if (Key(line) == own) return true;
  }
  return false;
}

// Four hex digits for each UTF-16 unit: "Hi" becomes 00480069, and a character outside the basic
// plane becomes two units.
std::string Hex(std::u16string_view text) {
  std::string hex;
  char unit[5];
  for (char16_t c : text) {
    std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(c));
    hex += unit;
  }
  return hex;
}

// A file that does not exist reads as empty text, so the log can be polled before the daemon has
// made it.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Cuts the text into numbered parts: 200 units at a part length of 153 give parts of 153 and 47,
// numbered 1 and 2. Empty text gives no parts. The part length must not be zero, or the loop would
// not advance, and the numbers fit a byte only up to 255 parts.
std::vector<GammuPart> ConcatenatedSms(const std::string& number, const std::u16string& text,
                                       std::uint8_t reference, std::size_t partLength) {
  std::vector<GammuPart> parts;
  for (std::size_t at = 0; at < text.size(); at += partLength) {
    parts.push_back({number, text.substr(at, partLength), reference,
                     static_cast<std::uint8_t>(parts.size() + 1), 0});
  }
  // The total is known only after the cutting, so it is filled in last.
  for (GammuPart& part : parts) part.parts = static_cast<std::uint8_t>(parts.size());
  return parts;
}

// Keeps the lines under [smsd] without the heading, which the constructor writes itself. Other
// sections are left out.
std::string GammuSmsd::SmsdSection(const std::string& configuration) {
  std::istringstream lines(configuration);
  std::string line, section;
  bool inSmsd = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[') {
      inSmsd = line == "[smsd]";
      continue;
    }
    if (inSmsd) section += line + "\n";
  }
  return section;
}

GammuSmsd::GammuSmsd(const std::string& smsdSettings) {
  // mkdtemp writes the chosen name over the X's, so it needs a string it may change.
  std::string pattern = (fs::temp_directory_path() / "corvane-gammu-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot create a temporary folder");
  folder = pattern;
  fs::create_directories(folder / "phone" / "sms" / "1");
  for (const char* files : {"outbox", "sent", "error", "inbox"})
    fs::create_directories(folder / files);
  std::ofstream config(folder / "smsdrc");
  config << "[gammu]\nmodel = dummy\nconnection = none\ndevice = " << (folder / "phone").string()
         << "\n\n[smsd]\n";
  std::istringstream lines(smsdSettings);
  std::string line;
  while (std::getline(lines, line)) {
    for (std::size_t at = line.find("{folder}"); at != std::string::npos;
         at = line.find("{folder}"))
      line.replace(at, 8, folder.string());
    // The fixture's own keys are dropped from the given settings, so the values appended below are
    // the only ones for them.
    if (!IsOwnSetting(line)) config << line << "\n";
  }
  config << "LogFile = " << (folder / "smsd.log").string() << "\n"
         << "DebugLevel = 1\nCommTimeout = 1\nReceiveFrequency = 1\nStatusFrequency = 0\n"
         << "LoopSleep = 1\nMultipartTimeout = 2\nCheckSecurity = 0\nCheckBattery = 0\n"
         << "CheckSignal = 0\nCheckNetwork = 0\n";
  // Closing flushes the file, which must be complete before the daemon reads it.
  config.close();
  fs::path pidFile = folder / "smsd.pid";
  // The daemon's locale is what it converts the texts to: UTF-8, as the guide says.
  // Its output goes to a file, so that the daemon keeps no pipe of this process open.
  ProgramRun started = RunProgram(
      "/bin/sh", {"-c", "exec \"$@\" </dev/null >>\"$0\" 2>&1", (folder / "smsd.out").string(),
                  "env", "LC_ALL=C.UTF-8", "gammu-smsd", "--daemon", "--config",
                  (folder / "smsdrc").string(), "--pid", pidFile.string()});
  if (started.exitCode == 0) {
    // The file may exist before the number is in it, so its size is checked too.
    WaitUntil([&] { return fs::exists(pidFile) && fs::file_size(pidFile) > 0; }, 10s, 50ms);
    std::ifstream(pidFile) >> pid;
  }
  if (pid <= 0 || !WaitForLog("Starting phone communication")) {
    // The destructor does not run when the constructor throws, so the daemon and the folder are
    // cleared here. The output is read before its folder goes.
    Stop();
    std::string output = ReadFile(folder / "smsd.out") + Log();
    fs::remove_all(folder);
    throw std::runtime_error("gammu-smsd did not start: " + output);
  }
}

GammuSmsd::~GammuSmsd() {
  Stop();
  std::error_code ignored;
  // The overload with an error code does not throw on a file system error, which would end the
  // process from a destructor.
  fs::remove_all(folder, ignored);
}

void GammuSmsd::Stop() {
  // kill treats zero and negative numbers as process groups, zero being the test's own, so this
  // check must come first.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // The daemon is not this process's child: it is gone when it can no longer be signalled.
  if (!WaitUntil([this] { return ::kill(pid, 0) != 0; }, 10s, 50ms)) {
    ::kill(pid, SIGKILL);
    WaitUntil([this] { return ::kill(pid, 0) != 0; }, 5s, 50ms);
  }
  // Makes a second Stop do nothing and Running() give false.
  pid = 0;
}

void GammuSmsd::Receive(const GammuPart& part) {
  // One unit of 0x80 or above switches the whole part to the Unicode coding; the text itself is
  // written as UTF-16 hex either way.
  bool ascii = true;
  for (char16_t c : part.text) ascii = ascii && c < 0x80;
  std::ostringstream backup;
  backup << "[SMSBackup000]\n"
         << "PDU = Deliver\n"
         << "State = UnRead\n"
         << "Number = \"" << part.number << "\"\n"
         << "NumberUnicode = " << Hex(std::u16string(part.number.begin(), part.number.end()))
         << "\n"
         << "Text00 = " << Hex(part.text) << "\n"
         << "Coding = " << (ascii ? "Default_No_Compression" : "Unicode_No_Compression") << "\n";
  // A total of zero marks a message that stands alone and gets no header.
  if (part.parts != 0) {
    // Twelve hex digits and the closing null. Part 1 of 2 with reference 7 gives 050003070201: the
    // header's length, the concatenation element and its length, then reference, total and part
    // number.
    char udh[13];
    std::snprintf(udh, sizeof udh, "050003%02X%02X%02X", part.reference, part.parts, part.part);
    backup << "UDH = " << udh << "\n";
  }
  backup << "Folder = 1\nLength = " << part.text.size() << "\nClass = -1\n";
  // Written beside the phone's folder and renamed into it, so that the daemon never
  // reads half a file.
  fs::path staged = folder / "staged";
  std::ofstream(staged) << backup.str();
  // Staging and inbox lie under the same folder, so the rename stays within one file system. Each
  // message takes the next number as its file name, so none replaces another.
  fs::rename(staged, folder / "phone" / "sms" / "1" / std::to_string(nextLocation++));
}

void GammuSmsd::Receive(const std::vector<GammuPart>& parts) {
  for (const GammuPart& part : parts) Receive(part);
}

bool GammuSmsd::WaitUntilTaken(std::chrono::milliseconds limit) const {
  fs::path inbox = folder / "phone" / "sms" / "1";
  return WaitUntil([&] { return fs::is_empty(inbox); }, limit, 50ms);
}

// Signal 0 delivers nothing and only asks whether the process can be signalled.
bool GammuSmsd::Running() const { return pid > 0 && ::kill(pid, 0) == 0; }

std::string GammuSmsd::Log() const { return ReadFile(folder / "smsd.log"); }

bool GammuSmsd::WaitForLog(std::string_view text, std::size_t count,
                           std::chrono::milliseconds limit) const {
  return WaitUntil(
      [&] {
        // The whole log is read at every poll, so earlier occurrences count too: to wait for a
        // second one, ask for a count of 2.
        std::string log = Log();
        std::size_t found = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
          ++found;
        return found >= count;
      },
      limit, 50ms);
}

std::vector<GammuPart> GammuSmsd::Sent() const {
  std::vector<std::pair<fs::file_time_type, fs::path>> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder / "sent"))
    files.emplace_back(entry.last_write_time(), entry.path());
  // Ordered by time of last write, and by path where the times are equal.
  std::sort(files.begin(), files.end());
  std::vector<GammuPart> sent;
  for (const auto& [time, file] : files) {
    GammuPart part;
    std::istringstream lines(ReadFile(file));
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The daemon writes the message anew below the injected one once it is sent.
      if (line.rfind("[SMSBackup", 0) == 0) part = GammuPart{};
      std::string value =
          line.substr(line.find('=') == std::string::npos ? line.size() : line.find('=') + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      // The number stands in quotes, which are cut off. Key gives the exact name, so NumberUnicode
      // does not match.
      if (Key(line) == "Number" && value.size() >= 2)
        part.number = value.substr(1, value.size() - 2);
      if (Key(line).rfind("Text", 0) == 0) {
        // Text lines are joined in file order, four digits to a unit; fewer than four digits at
        // the end are ignored.
        for (std::size_t at = 0; at + 4 <= value.size(); at += 4)
          part.text.push_back(static_cast<char16_t>(std::stoul(value.substr(at, 4), nullptr, 16)));
      }
    }
    sent.push_back(std::move(part));
  }
  return sent;
}

bool GammuSmsd::WaitForSent(std::size_t count, std::chrono::milliseconds limit) const {
  return WaitUntil([&] { return Sent().size() >= count; }, limit, 50ms);
}

}  // namespace corv::test
