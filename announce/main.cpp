// corvannounce: watches IMAP mailboxes and sends the SMS that makes a phone running
// Corvane fetch the new mail at once.
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>

#include "announce/AnnounceCheck.h"
#include "announce/AnnounceConfig.h"
#include "announce/AnnounceLoop.h"

namespace {

// Set by the signal handler and handed to RunAnnouncer; being atomic, it can be read from other
// threads without a mutex.
std::atomic<bool> stopRequested = false;

// Sets the flag and nothing more, since very little may be done inside a signal handler. The
// actual ending happens in the code that looks at the flag.
extern "C" void RequestStop(int) { stopRequested = true; }

// Shown as the help text. Nothing parses it, so a changed key, default or exit status must be
// changed here by hand as well.
constexpr const char* kDescription =
    "corvannounce watches IMAP mailboxes by IDLE (polling where a server lacks it) and sends\n"
    "one SMS per burst of new mail through gammu-smsd, within a limit of SMS an hour, so that\n"
    "a phone running Corvane fetches the mail at once. Each message is counted once, by its\n"
    "UID, across reconnections and restarts (the state_file).\n\n"
    "The configuration file (TOML):\n"
    "  phone = \"+4915100000000\"          # who gets the SMS\n"
    "  text = \"New mail for {account}: {count} from {from}\"\n"
    "  debounce_seconds = 30             # one SMS for a burst\n"
    "  max_per_hour = 10                 # 0: no limit; past it, one summary SMS later\n"
    "  state_file = \"/var/lib/corvannounce/state.sqlite\"\n"
    "  log_level = \"info\"                # error, warning, info, debug\n"
    "  log_file = \"\"                     # empty: stderr\n"
    "  idle_renew_seconds = 1500         # also poll_seconds, timeout_seconds,\n"
    "                                    # reconnect_first_seconds, reconnect_max_seconds\n"
    "  [smsd]\n"
    "  inject = \"gammu-smsd-inject\"\n"
    "  config = \"/etc/gammu-smsdrc\"\n"
    "  [[mailbox]]                       # one table per mailbox\n"
    "  account = \"Work\"                  # {account} in the SMS; Corvane's filters see it\n"
    "  url = \"imaps://mail.example.com:993\"\n"
    "  user = \"ann\"\n"
    "  password_file = \"/etc/corvannounce/work.password\"   # mode 0600\n"
    "  folder = \"INBOX\"\n"
    "  ca_file = \"\"                      # empty: the system's authorities\n"
    "  idle = true                       # false: poll even where the server has IDLE\n\n"
    "Exit status: 0 after SIGTERM or SIGINT, or when --check finds the road working;\n"
    "1 when it does not; 2 for a bad command line or configuration.";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(kDescription, "corvannounce");
  std::string configFile;
  bool check = false;
  corv::announce::CheckOptions checkOptions;
  app.add_option("--config", configFile, "the configuration file")->required();
  app.add_flag("--check", check,
               "log in to each mailbox, try IDLE and the filters, print what works, and exit");
  app.add_option("--corvane", checkOptions.corvaneFile,
                 "with --check: the phone's Corvane.xml, whose filters the SMS must pass");
  app.add_option("--sender", checkOptions.smsSender,
                 "with --check: the number the phone sees the SMS come from");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 throws for --help too. exit prints the help or the error and returns 0 for help, which
    // is kept; its various other codes all become the documented 2.
    int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }
  auto config = corv::announce::LoadAnnounceConfig(configFile);
  if (!config) {
    std::cerr << "corvannounce: " << config.ErrorMessage() << "\n";
    return 2;
  }
  // Runs before the log is opened and the handlers are set, so its report goes to stdout and
  // Ctrl-C ends it in the default way. Without --check, the --corvane and --sender options are
  // accepted but have no effect.
  if (check) return corv::announce::CheckAnnouncer(*config, checkOptions, std::cout);

  auto log = corv::announce::AnnounceLog::Open(config->logLevel, config->logFile);
  // There is no log to write to yet, so the failure goes to stderr.
  if (!log) {
    std::cerr << "corvannounce: " << log.ErrorMessage() << "\n";
    return 2;
  }
  // The braces zero the struct, so SA_RESTART is not set and a blocking call that a signal
  // interrupts can return early. Both handlers are in place before RunAnnouncer starts, so an
  // early signal is not lost.
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // Writing to a connection the server has closed would otherwise end the whole process. Ignored,
  // it becomes a send error, which a watcher answers by connecting again.
  std::signal(SIGPIPE, SIG_IGN);
  (*log)->Info("corvannounce starts with " + std::to_string(config->mailboxes.size()) +
               " mailbox(es)");
  // The configuration and the log belong to main and stay alive until this returns; its result is
  // the exit status.
  return corv::announce::RunAnnouncer(*config, **log, stopRequested);
}
