// `demo`: the road of one e-mail announced by SMS, on a fresh device, as a user
// would walk it with corvdevice: install, set the account and the options in the
// configuration program with the phone's keys, Start, then an SMS announcing a
// waiting mail; and the same inside the night's sleep window. Every step is looked
// for in the device's journal (or on its screen) and printed with the device's time
// and the milliseconds since the SMS; the demo fails when a step is not seen. With
// --servers the accounts are served by real mail servers on loopback (the test
// suite's own), and a reply goes over SMTP into a second account; with --announce as
// well, a mail sent over SMTP is announced by corvannounce through gammu-smsd, and the
// SMS reaches the device through its own gammu-smsd.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <thread>

#include "device/host/Verb.h"
#include "device/system/clock/Calendar.h"
#include "device/system/clock/DeviceClock.h"
#include "device/system/clock/DeviceConfig.h"
#include "device/system/files/DeviceRoot.h"
#include "device/system/files/Journal.h"
#include "device/system/process/RunProgram.h"
#include "support/AnnouncerProcess.h"
#include "support/GammuSmsd.h"
#include "support/MailServers.h"
#include "text/Utf.h"

namespace corv::host {
namespace {

namespace fs = std::filesystem;
using Entry = device::Journal::Fields;

constexpr auto kStepLimit = std::chrono::seconds(30);
constexpr const char* kConfigTitle = "Corvane Account Setup";
constexpr const char* kViewerTitle = "Corvane Notification";
constexpr const char* kSettingsKey = "HKCU\\Software\\Tessaline Corvane";

std::int64_t TicksOfJournalTime(const std::string& text) {
  return device::DeviceClock::ParseIso(text).value_or(0);
}

class DemoRun {
 public:
  DemoRun(fs::path root, fs::path pictures)
      : root(std::move(root)),
        pictures(std::move(pictures)),
        self(fs::read_symlink("/proc/self/exe")),
        config(this->root.ConfigFile()),
        clock(config) {}

  // corvdevice VERB... on the demo's device; a failure is a step not seen.
  device::ProgramRun Verb(const std::vector<std::string>& arguments, bool mustSucceed = true) {
    std::vector<std::string> all = {"--device", root.Root().string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    auto run = device::RunProgram(self.string(), all);
    device::ProgramRun result = run ? *run : device::ProgramRun{};
    if (mustSucceed && result.exitCode != 0) {
      std::string shown;
      for (const auto& argument : arguments) shown += " " + argument;
      Missed("corvdevice" + shown + " failed: " + (run ? result.err : run.ErrorMessage()));
    }
    return result;
  }

  // Waits for a journal entry of this part of the road (since the mark) with that
  // event and what else is asked of it, one not taken by an earlier step; the parts of
  // the device work side by side, so the entries need not come in the steps' order.
  // Prints the step at the entry's time.
  std::optional<Entry> Expect(const std::string& event, const std::string& description,
                              const std::function<bool(const Entry&)>& also = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + kStepLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto entries = device::ReadJournal(root.JournalFile());
      for (std::size_t i = mark; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (taken.contains(i) || entry.value("event", "") != event || (also && !also(entry)))
          continue;
        taken.insert(i);
        Print(TicksOfJournalTime(entry.value("time", "")), description);
        if (event == "SmsArrived") smsTicks = TicksOfJournalTime(entry.value("time", ""));
        return entry;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Missed(description + " (no " + event + " in the journal)");
    return std::nullopt;
  }

  // Waits until check holds (it looks at the device some other way), then prints.
  bool Until(const std::string& description, const std::function<bool()>& check) {
    auto deadline = std::chrono::steady_clock::now() + kStepLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (check()) {
        Print(clock.NowLocalTicks(), description);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Missed(description);
    return false;
  }

  // No entry of the event since the mark.
  bool None(const std::string& event) {
    auto entries = device::ReadJournal(root.JournalFile());
    for (std::size_t i = mark; i < entries.size(); ++i) {
      if (entries[i].value("event", "") == event) return false;
    }
    return true;
  }

  // A step that was done by the demo itself.
  void Done(const std::string& description) { Print(clock.NowLocalTicks(), description); }

  // Moves the device's clock on, and prints the step at the moment it jumped to, so
  // that what the jump sets off never seems to come before it.
  void AdvanceClock(const std::string& by, std::int64_t ticks, const std::string& description) {
    std::int64_t before = clock.NowLocalTicks();
    if (Verb({"clock", "advance", by}).exitCode == 0) Print(before + ticks, description);
  }

  // Skips what the journal holds so far: later steps look at what comes after.
  void MarkJournal() {
    mark = device::ReadJournal(root.JournalFile()).size();
    taken.clear();
  }
  void ForgetSms() { smsTicks.reset(); }

  bool ScreenShows(const std::string& title, const std::string& text) {
    auto shown = Verb({"screen", "--title", title}, false);
    return shown.exitCode == 0 && shown.out.find(text) != std::string::npos;
  }

  void Picture(const std::string& title, const std::string& name) {
    fs::path file = pictures / name;
    if (Verb({"screen", "--title", title, "--png", file.string()}).exitCode == 0) {
      Done("a picture of \"" + title + "\": " + file.string());
    }
  }

  std::string Registry(const std::string& value) {
    auto got = Verb({"reg", "get", kSettingsKey, value}, false);
    return got.exitCode == 0 ? got.out : std::string();
  }

  void Missed(const std::string& what) {
    std::cout << "  NOT SEEN  " << what << std::endl;
    ++missed;
  }
  int Missed() const { return missed; }

 private:
  void Print(std::int64_t ticks, const std::string& description) {
    std::string time = device::DeviceClock::FormatIso(ticks).substr(11);
    char since[24] = "";
    if (smsTicks) {
      std::snprintf(since, sizeof since, "+%9lld ms",
                    static_cast<long long>((ticks - *smsTicks) / kTicksPerMillisecond));
    }
    std::printf("  %s  %-13s  %s\n", time.c_str(), since, description.c_str());
    std::fflush(stdout);
  }

  device::DeviceRoot root;
  fs::path pictures;
  fs::path self;
  device::DeviceConfig config;
  device::DeviceClock clock;
  std::size_t mark = 0;
  std::set<std::size_t> taken;
  std::optional<std::int64_t> smsTicks;
  int missed = 0;
};

// Puts a mail for Work on its server: the embedded folder, or the real one.
using Arrive = std::function<void(const std::string& from, const std::string& subject,
                                  const std::string& body)>;

// Who announces mail by SMS, and the word of its sender that Work's filter asks for.
struct Announcement {
  std::string sender = "alerts@mail.example";
  std::string filterWord = "alerts";
};

void Walk(DemoRun& demo, const Arrive& arrive, const Announcement& announcement) {
  std::cout << "Setting up\n";
  demo.Verb({"clock", "set", "2026-12-22 11:50"});
  demo.Verb({"start"});
  demo.Done("the device is on, with the e-mail account Work");
  demo.MarkJournal();
  demo.Verb({"install", "--reset", "no"});
  demo.Expect("MessageBox", "Corvane is installed; the restart question is answered No");
  demo.Expect("ServiceStart", "the background service CorvSvc runs as CRV0:");

  demo.Verb({"run", "\\Program Files\\Corvane\\Corvane.exe"});
  demo.Until("the configuration program shows \"Corvane Account Setup\"",
             [&] { return demo.ScreenShows(kConfigTitle, "softkeys \"Start\" \"Menu\""); });
  demo.Verb({"key", "down", "left", "down", "back", "text:" + announcement.filterWord, "down",
             "text:mail"});
  demo.Until("Work: \"Auto Send and Auto Receive\", when the SMS sender has \"" +
                 announcement.filterWord + "\" and the text \"mail\"",
             [&] {
               return demo.ScreenShows(kConfigTitle, "\"Auto Send and Auto Receive\"") &&
                      demo.ScreenShows(kConfigTitle, "edit \"" + announcement.filterWord + "\"") &&
                      demo.ScreenShows(kConfigTitle, "edit \"mail\"");
             });
  demo.Picture(kConfigTitle, "configuration.png");
  demo.Verb({"key", "soft2", "text:2", "action", "down", "text:2300", "down", "text:0630", "down",
             "down", "action", "down", "down", "action", "down", "action"});
  demo.Until("Options: sleep from 11:00 PM until 6:30 AM; sound, notification window and vibration",
             [&] { return demo.ScreenShows("Options", "\"Until: 6:30 AM\""); });
  demo.Picture("Options", "options.png");
  demo.Verb({"key", "soft1"});
  demo.Until("OK: the options are stored",
             [&] { return demo.Registry("ShowNotification") == "7\n"; });
  demo.MarkJournal();
  demo.Verb({"key", "soft1"});
  demo.Expect("ServiceStop", "Start: the accounts are saved, the service is stopped");
  demo.Expect("ServiceStart", "and started again with the saved settings");

  std::cout << "The road of one e-mail announced by SMS\n";
  demo.Verb({"clock", "set", "2026-12-22 12:00"});
  arrive("Ann Smith <ann@example.com>", "Minutes of Monday", "The minutes are attached.");
  demo.Done("a mail for Work waits on its server");
  demo.MarkJournal();
  demo.Verb({"sms", announcement.sender, "You have new mail"});
  demo.Expect("SmsArrived",
              "an SMS arrives from " + announcement.sender + ": \"You have new mail\"");
  demo.Expect("MailSyncMessages",
              "its sender and text pass Work's filters: a send/receive of Work starts",
              [](const Entry& entry) { return entry.value("account", "") == "Work"; });
  demo.Expect("SmsDeleted", "the SMS is deleted before the user sees it");
  demo.Expect("MailReceived", "the mail arrives in Work's Inbox, unread");
  demo.Expect("ProcessStart", "the service records the notification and starts the viewer",
              [](const Entry& entry) { return entry.value("path", "").ends_with("CorvN.exe"); });
  demo.Expect("PlaySound", "a sound plays");
  demo.Expect("VibrateStart", "the phone vibrates");
  demo.Expect("VibrateStop", "for half a second");
  demo.Until("\\CVNotifications.vol holds the notification of Work", [&] {
    return demo.Verb({"cedb", "\\CVNotifications.vol"}, false).out.find("\"Work\"") !=
           std::string::npos;
  });
  demo.Until("the viewer shows Work, the delivery time, ann@example.com and \"Minutes of Monday\"",
             [&] { return demo.ScreenShows(kViewerTitle, "\"Minutes of Monday\""); });
  demo.Picture(kViewerTitle, "viewer.png");
  demo.Verb({"key", "soft1"});
  demo.Until("Ignore: the notification is dismissed and the viewer closes", [&] {
    return demo.Verb({"screen", "--title", kViewerTitle}, false).exitCode != 0;
  });
  demo.ForgetSms();

  std::cout << "The same SMS inside the sleep window\n";
  demo.Verb({"clock", "set", "2026-12-22 23:30"});
  arrive("Bob <bob@example.com>", "Tomorrow's agenda", "");
  demo.Done("another mail waits on the server; the device's time is 23:30");
  demo.MarkJournal();
  demo.Verb({"sms", announcement.sender, "You have new mail"});
  demo.Expect("SmsArrived", "an SMS arrives from " + announcement.sender);
  demo.Expect(
      "CeRunAppAtTime", "inside the sleep window: the starter is scheduled for 06:30",
      [](const Entry& entry) { return entry.value("at", "").starts_with("2026-12-23T06:30"); });
  demo.Expect("SmsDeleted", "the SMS is deleted");
  demo.Until("Work is queued in AccountQueue, and nothing is fetched now", [&] {
    return demo.Registry("AccountQueue") == "Work\n" && demo.None("MailSyncMessages");
  });
  demo.AdvanceClock("7h", 7 * 60 * 60 * 1000 * kTicksPerMillisecond,
                    "the device's clock is moved on to 06:30");
  demo.Expect("ProcessStart",
              "the scheduler starts \\Program Files\\Corvane\\CVSvcStart.exe \"AppRunAtTime\"",
              [](const Entry& entry) { return entry.value("cmdline", "") == "AppRunAtTime"; });
  demo.Expect("MailSyncMessages", "the starter asks for a send/receive of the queued Work",
              [](const Entry& entry) { return entry.value("account", "") == "Work"; });
  demo.Expect("MailReceived", "the night's mail arrives in Work's Inbox");
}

// The demo's accounts on real servers (Wren sorts after Work, which the configuration
// program shows first): Work reads ann's mailbox over IMAP with
// STARTTLS and sends over SMTP submission with TLS and a login; Wren reads bob's over
// IMAPS.
void ServeAccounts(DemoRun& demo, const test::MailServers& servers) {
  std::vector<std::string> secrets = {"--password-file", servers.PasswordFile().string(),
                                      "--ca-file", servers.CaFile().string()};
  std::vector<std::string> work = {"account", "set", "Work", "--incoming",
                                   servers.Url(test::MailService::Imap, "ann")};
  if (servers.SmtpRuns()) {
    work.insert(work.end(), {"--outgoing", servers.Url(test::MailService::Submissions, "ann"),
                             "--address", "ann@corvane.test"});
  }
  std::vector<std::string> home = {"account", "set", "Wren", "--incoming",
                                   servers.Url(test::MailService::Imaps, "bob")};
  work.insert(work.end(), secrets.begin(), secrets.end());
  home.insert(home.end(), secrets.begin(), secrets.end());
  demo.Verb(work);
  demo.Verb(home);
  demo.Done(
      "Work reads ann's mailbox on Dovecot (IMAP, STARTTLS) and sends by SMTP submission; Wren reads bob's");
}

// A reply from Work goes out by SMTP and arrives in Wren's Inbox over IMAPS.
void Reply(DemoRun& demo) {
  std::cout << "A reply over SMTP, into a second account\n";
  demo.ForgetSms();
  demo.MarkJournal();
  demo.Verb({"mail", "send", "Work", "--to", "Bob <bob@corvane.test>", "--subject",
             "Re: Minutes of Monday", "--body", "Thank you."});
  demo.Expect("MailSyncMessages",
              "the reply is moved to Work's Outbox: the service asks for a send/receive",
              [](const Entry& entry) { return entry.value("account", "") == "Work"; });
  demo.Expect("MailSent", "it goes out by SMTP to the submission server, then to Sent Items");
  demo.Until("it arrives in Wren's Inbox over IMAPS, relayed by OpenSMTPD into Dovecot", [&] {
    demo.Verb({"mail", "sync", "Wren"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return demo.Verb({"mail", "list", "Wren"}, false).out.find("Re: Minutes of Monday") !=
           std::string::npos;
  });
  if (!demo.None("MailSyncFailed"))
    demo.Missed("a send/receive failed (MailSyncFailed in the journal)");
}

// The announcer's modem and the phone, as the carrier numbers them.
constexpr const char* kAnnouncerModem = "+4917000000001";
constexpr const char* kPhoneNumber = "+4915100000042";

// The whole road on real parts only: a mail sent over SMTP arrives in Dovecot;
// corvannounce sees it by IDLE and sends the SMS through its gammu-smsd; the carrier,
// stood in for by one line, hands the SMS the announcer's dummy phone sent to the
// phone's gammu-smsd; from there the device takes it as from a modem.
void AnnouncedRoad(DemoRun& demo, const test::MailServers& servers, const fs::path& root) {
  std::cout
      << "The whole road: a mail sent over SMTP, announced by corvannounce through gammu-smsd\n";
  demo.ForgetSms();
  demo.Verb({"clock", "set", "2026-12-23 09:00"});
  auto viewerGone = [&] {
    return demo.Verb({"screen", "--title", kViewerTitle}, false).exitCode != 0;
  };
  if (!viewerGone()) {
    demo.Verb({"key", "soft1"});
    demo.Until("Ignore: the night's notification is dismissed and the viewer closes", viewerGone);
  }
  fs::path folder = root / "announcer";
  fs::create_directories(folder);
  std::unique_ptr<test::GammuSmsd> announcerSmsd, phoneSmsd;
  try {
    announcerSmsd = std::make_unique<test::GammuSmsd>(test::kGammuFilesService);
    phoneSmsd = std::make_unique<test::GammuSmsd>(
        test::GammuSmsd::SmsdSection(demo.Verb({"gammu-config"}).out));
  } catch (const std::exception& failure) {
    demo.Missed(std::string("gammu-smsd starts: ") + failure.what());
    return;
  }
  fs::path config = folder / "corvannounce.toml";
  std::ofstream(config) << "phone = \"" << kPhoneNumber << "\"\nstate_file = \""
                        << (folder / "state.sqlite").string()
                        << "\"\ndebounce_seconds = 1\nlog_level = \"debug\"\n[smsd]\nconfig = \""
                        << announcerSmsd->ConfigFile().string()
                        << "\"\n[[mailbox]]\naccount = \"Work\"\nurl = \""
                        << servers.Url(test::MailService::Imaps, "ann") << "\"\npassword_file = \""
                        << servers.PasswordFile().string() << "\"\nca_file = \""
                        << servers.CaFile().string() << "\"\n";
  fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "corvannounce";
  auto corvane = device::DeviceRoot(root).ToHostPath(u"\\Program Files\\Corvane\\Corvane.xml");
  std::vector<std::string> check = {"--config", config.string(), "--check", "--sender",
                                    kAnnouncerModem};
  if (corvane) check.insert(check.end(), {"--corvane", corvane->string()});
  auto checked = device::RunProgram(program.string(), check);
  if (!checked || checked->exitCode != 0) {
    demo.Missed("corvannounce --check: " +
                (checked ? checked->out + checked->err : checked.ErrorMessage()));
    return;
  }
  demo.Done(
      "corvannounce --check: Work logs in and IDLEs, and its SMS passes Work's filters in Corvane.xml");
  std::unique_ptr<test::AnnouncerProcess> announcer;
  try {
    announcer =
        std::make_unique<test::AnnouncerProcess>(program, config, folder / "corvannounce.log");
  } catch (const std::exception& failure) {
    demo.Missed(failure.what());
    return;
  }
  if (!announcer->WaitForLog("watching INBOX")) {
    demo.Missed("corvannounce watches ann's mailbox: " + announcer->Log());
    return;
  }
  demo.Done("corvannounce watches ann's mailbox on Dovecot by IDLE");
  demo.MarkJournal();
  std::string mail =
      "From: Carol Jones <carol@example.com>\r\nTo: ann@corvane.test\r\nSubject: Figures for "
      "Tuesday\r\nMessage-ID: <figures.tuesday@example.com>\r\n\r\nThe figures are in.\r\n";
  auto sent = std::chrono::steady_clock::now();
  try {
    if (servers.SmtpRuns()) {
      servers.SendOverSmtp("ann", mail);
      demo.Done("a mail for Work is sent over SMTP; OpenSMTPD hands it to Dovecot over LMTP");
    } else {
      servers.DeliverOverLmtp("ann", {mail});
      demo.Done(
          "a mail for Work is delivered to Dovecot over LMTP (the SMTP server cannot run here: " +
          servers.SmtpWhyNot() + ")");
    }
  } catch (const std::exception& failure) {
    demo.Missed(std::string("the mail is sent: ") + failure.what());
    return;
  }
  demo.Until("corvannounce sees it by IDLE",
             [&] { return announcer->Log().find("1 new message(s)") != std::string::npos; });
  demo.Until(
      "one debounce (1 s) later it sends the SMS through gammu-smsd, whose dummy phone sends it",
      [&] { return !announcerSmsd->Sent().empty(); });
  std::vector<test::GammuPart> out = announcerSmsd->Sent();
  if (out.empty()) return;
  // The carrier: what the announcer's modem sent reaches the phone's modem.
  phoneSmsd->Receive(test::GammuPart{kAnnouncerModem, out.front().text});
  demo.Expect("SmsArrived", std::string("the phone's gammu-smsd receives it from ") +
                                kAnnouncerModem + ": \"" + ToUtf8(out.front().text) + "\"");
  demo.Expect("MailSyncMessages",
              "it passes Work's filters: the rule client starts a send/receive of Work",
              [](const Entry& entry) { return entry.value("account", "") == "Work"; });
  demo.Expect("SmsDeleted", "the SMS is deleted before the user sees it");
  demo.Expect("MailReceived", "the mail arrives in Work's Inbox over IMAP");
  if (demo.Until("the viewer shows \"Figures for Tuesday\"",
                 [&] { return demo.ScreenShows(kViewerTitle, "\"Figures for Tuesday\""); })) {
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    std::cout << "  " << took.count() << " ms from the SMTP delivery to the viewer\n";
  } else {
    auto screen = demo.Verb({"screen"}, false);
    std::cout << "  the screen shows:\n" << screen.out << screen.err;
  }
  if (announcer->Stop() != 0) demo.Missed("corvannounce stops cleanly: " + announcer->Log());
}

}  // namespace

void AddDemoVerb(CLI::App& app, VerbContext& context) {
  auto* demo =
      app.add_subcommand("demo", "the road of one e-mail announced by SMS, on a fresh device");
  auto* keep = demo->add_option("--keep", "make the device in this folder and keep it afterwards")
                   ->type_name("DIR");
  auto servers = std::make_shared<bool>(false);
  demo->add_flag("--servers", *servers,
                 "serve the accounts by real IMAP and SMTP servers (Dovecot, OpenSMTPD) "
                 "started on loopback for the demo, and send a reply into a second account");
  auto announce = std::make_shared<bool>(false);
  demo->add_flag(
      "--announce", *announce,
      "with --servers: the mail is sent over SMTP and announced by corvannounce through gammu-smsd, "
      "the whole road on real parts");
  demo->callback([&context, keep, servers, announce] {
    fs::path root;
    bool kept = keep->count() > 0;
    if (kept) {
      root = fs::absolute(keep->as<std::string>());
    } else {
      std::string pattern = (fs::temp_directory_path() / "corvane-demo-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr)
        throw VerbFailure{"cannot make a folder for the device"};
      root = pattern;
    }
    fs::path pictures = fs::absolute("corvane-demo");
    std::error_code error;
    fs::create_directories(pictures, error);

    DemoRun run(root, pictures);
    bool real = *servers || *announce;
    Announcement announcement;
    if (*announce) announcement = {kAnnouncerModem, std::string(kAnnouncerModem).substr(1)};
    std::vector<std::string> init = {"init", "--force", "--account", "Work"};
    if (real) init.insert(init.end(), {"--account", "Wren"});
    auto created = run.Verb(init);
    if (created.exitCode != 0) throw VerbFailure{"cannot make the demo's device: " + created.err};
    std::unique_ptr<test::MailServers> mailServers;
    if (real) {
      std::cout << "Starting the mail servers\n";
      try {
        mailServers = std::make_unique<test::MailServers>();
      } catch (const std::exception& failure) {
        throw VerbFailure{std::string("the demo's mail servers did not start: ") + failure.what()};
      }
      ServeAccounts(run, *mailServers);
    }
    Walk(
        run,
        [&](const std::string& from, const std::string& subject, const std::string& body) {
          if (mailServers) {
            mailServers->Deliver("ann", "From: " + from + "\r\nTo: ann@corvane.test\r\nSubject: " +
                                            subject + "\r\n\r\n" + body + "\r\n");
          } else {
            run.Verb(
                {"mail", "arrive", "Work", "--from", from, "--subject", subject, "--body", body});
          }
        },
        announcement);
    if (*announce) AnnouncedRoad(run, *mailServers, root);
    if (mailServers && mailServers->SmtpRuns()) {
      Reply(run);
    } else if (mailServers) {
      std::cout << "No reply over SMTP: the SMTP server cannot run here ("
                << mailServers->SmtpWhyNot() << ")\n";
    }
    run.Verb({"stop"}, false);
    if (!kept) fs::remove_all(root, error);
    if (run.Missed() > 0) {
      std::cout << run.Missed() << " step(s) were not seen"
                << (kept ? "; the device is in " + root.string() : "") << "\n";
      context.exitCode = 1;
      return;
    }
    std::cout << "Every step was seen." << (kept ? " The device is in " + root.string() + "." : "")
              << "\n";
  });
}

}  // namespace corv::host
