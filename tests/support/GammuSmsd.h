// GammuSmsd: a real gammu-smsd for one test, on its dummy phone, in a temporary
// folder with its own configuration, PID file and log; stopped and removed with the
// fixture. The dummy phone keeps its SMS as backup files in PHONE/sms/1/, one file
// per physical message; the daemon "receives" a file it finds there and removes it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corv::test {

// The [smsd] lines of a daemon of the files service in the fixture's folders: what
// gammu-smsd-inject writes to its outbox, the daemon sends, and Sent() reads.
inline constexpr const char* kGammuFilesService =
    "Service = files\nOutboxPath = {folder}/outbox/\nSentSMSPath = {folder}/sent/\n"
    "ErrorSMSPath = {folder}/error/\nInboxPath = {folder}/inbox/\n";

// One physical message as the dummy phone keeps it.
struct GammuPart {
  std::string number;
  // UTF-16 code units, written as they stand (NULs and lone surrogates included).
  std::u16string text;
  // Of a concatenated SMS: its reference, this part's number and the number of parts;
  // none for a single SMS.
  std::uint8_t reference = 0;
  std::uint8_t part = 0;
  std::uint8_t parts = 0;
};

// The physical messages of one long text from one sender, cut as a phone cuts it.
std::vector<GammuPart> ConcatenatedSms(const std::string& number, const std::u16string& text,
                                       std::uint8_t reference, std::size_t partLength = 153);

class GammuSmsd {
 public:
  // smsdSettings: lines of the daemon's [smsd] section (Service, RunOnReceive, ...);
  // the fixture adds its log and short poll intervals and drops the lines it sets.
  // "{folder}" in them stands for the fixture's folder, which holds empty folders
  // outbox/, sent/, error/ and inbox/ for the files service.
  explicit GammuSmsd(const std::string& smsdSettings);
  ~GammuSmsd();
  GammuSmsd(const GammuSmsd&) = delete;
  GammuSmsd& operator=(const GammuSmsd&) = delete;

  // The [smsd] section of a whole configuration file, such as `corvdevice gammu-config`
  // prints.
  static std::string SmsdSection(const std::string& configuration);

  // The dummy phone receives the message: its backup file appears whole in sms/1/.
  void Receive(const GammuPart& part);
  void Receive(const std::vector<GammuPart>& parts);
  // True once the phone holds no message the daemon has not taken.
  bool WaitUntilTaken(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // The daemon's log so far.
  std::string Log() const;
  // Waits until the log holds the text count times.
  bool WaitForLog(std::string_view text, std::size_t count = 1,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // The configuration file the daemon reads, as gammu-smsd-inject takes it.
  std::filesystem::path ConfigFile() const { return folder / "smsdrc"; }
  // The SMS a daemon of the files service sent and moved to {folder}/sent/, in the
  // order they were sent, the number being the recipient's.
  std::vector<GammuPart> Sent() const;
  // Waits until at least count SMS were sent.
  bool WaitForSent(std::size_t count,
                   std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // True while the daemon runs.
  bool Running() const;

 private:
  void Stop();

  std::filesystem::path folder;
  pid_t pid = 0;
  int nextLocation = 1;
};

}  // namespace corv::test
