/*
 * Runs Dovecot and, when the tests run as root, OpenSMTPD on loopback ports, with configuration,
 * users, certificates and mail in one temporary folder. Construction prepares that folder,
 * reserves the ports, writes the configuration and starts the servers; a Dovecot that does not
 * start throws, while an SMTP server that does not start only leaves its reason in smtpWhyNot.
 * Mail then enters by one of three ways: Dovecot's delivery program, an LMTP or SMTP session, or
 * files placed straight into a Maildir. The doveadm helpers read and change mailboxes behind the
 * protocols' back. Failures surface as std::runtime_error, with the program's output where there
 * is some.
 */
#include "support/MailServers.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "base/UniqueResource.h"
#include "device/system/process/Spawn.h"
#include "support/LoopbackAddress.h"
#include "support/ReservedPort.h"
#include "support/RunProgram.h"
#include "support/WaitUntil.h"

namespace corv::test {
namespace fs = std::filesystem;

namespace {

constexpr const char* kDovecotLda = "/usr/lib/dovecot/dovecot-lda";
// Bounds both the accounts written to the user files and the names NewUser gives out, so each name
// handed out has an account.
constexpr int kSpareUsers = 40;

// ann, bob and the spare users u1, u2, ...
std::vector<std::string> Users() {
  std::vector<std::string> users = {"ann", "bob"};
  for (int i = 1; i <= kSpareUsers; ++i) users.push_back("u" + std::to_string(i));
  return users;
}

// The program's file, looked for on PATH and in the system's sbin folders, where the
// servers are.
std::string Program(const std::string& name) {
  const char* path = ::getenv("PATH");
  std::string folders = std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start < folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
    // Empty entries are skipped, so an unset PATH, which makes the list begin with a colon, does
    // not make the search look in the file system's root.
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  throw std::runtime_error(name + " is not installed; ./run.sh test installs it");
}

// Tries a full TCP connection and drops it at once; the server sees a client that says nothing.
bool Accepts(int port) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = LoopbackAddress(port);
  return socket &&
         ::connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& file, const std::string& text, fs::perms perms = fs::perms(0644)) {
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the permissions change.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(file, perms);
}

// One LMTP (or SMTP) session on loopback: each reply read whole ("250-..." lines up to "250 ...").
class LmtpSession {
 public:
  explicit LmtpSession(int port) : socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address = LoopbackAddress(port);
    // A silent server makes recv fail after 20 seconds instead of hanging the test.
    timeval limit{20, 0};
    if (!socket || ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
        ::connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot connect to LMTP on port " + std::to_string(port));
    Expect('2', "the greeting");
  }

  // Sends the line (or lines) and checks the reply's first digit.
  void Say(const std::string& text, char expected) {
    // A short send counts as a failure, so there is no loop for the rest. MSG_NOSIGNAL turns a
    // closed connection into an error here rather than a SIGPIPE that would end the test program.
    if (::send(socket.Get(), text.data(), text.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(text.size()))
      throw std::runtime_error("LMTP: cannot send");
    // Only the first 40 characters go into a possible error message, since the text may be a whole
    // mail.
    Expect(expected, text.substr(0, 40));
  }

 private:
  void Expect(char expected, const std::string& after) {
    for (;;) {
      std::string line = Line();
      // The fourth character tells whether the reply goes on: "250-SIZE" is followed by more
      // lines, "250 OK" is the last. Each line must carry the expected first digit, and a line too
      // short to have a fourth character is refused.
      if (line.size() < 4 || line[0] != expected)
        throw std::runtime_error("LMTP answered " + line + " to " + after);
      if (line[3] == ' ') return;
    }
  }
  std::string Line() {
    for (;;) {
      // One recv may bring several lines or half of one, so the rest stays in the buffer for the
      // next call. With "250-A\r\n250 B\r\n" buffered, this call returns "250-A" and the next
      // returns "250 B" without reading the socket.
      std::size_t end = buffered.find("\r\n");
      if (end != std::string::npos) {
        std::string line = buffered.substr(0, end);
        buffered.erase(0, end + 2);
        return line;
      }
      char chunk[4096];
      ssize_t got = ::recv(socket.Get(), chunk, sizeof chunk, 0);
      // 0 means the server closed the connection; a negative result is an error, including the
      // receive timeout.
      if (got <= 0) throw std::runtime_error("LMTP: the server closed or said nothing");
      buffered.append(chunk, static_cast<std::size_t>(got));
    }
  }

  UniqueFd socket;
  std::string buffered;
};

void Check(const ProgramRun& run, const std::string& what) {
  if (run.exitCode != 0) throw std::runtime_error(what + " failed: " + run.err + run.out);
}

// A self-signed certificate for 127.0.0.1 and localhost, valid from now for two days,
// or one that ended a day before it began.
void MakeCertificate(const fs::path& key, const fs::path& certificate, bool expired = false) {
  fs::path request = certificate.string() + ".csr";
  fs::path names = certificate.string() + ".ext";
  WriteFile(names, "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  Check(RunProgram(Program("openssl"),
                   {"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key.string(), "-out",
                    request.string(), "-subj", "/CN=localhost"}),
        "openssl req");
  Check(RunProgram(Program("openssl"), {"x509", "-req", "-in", request.string(), "-key",
                                        key.string(), "-days", expired ? "-1" : "2", "-extfile",
                                        names.string(), "-out", certificate.string()}),
        "openssl x509");
}

}  // namespace

// A server program run for the length of the object, its output in a log file;
// ended by SIGTERM (SIGKILL when it lingers) and waited for.
class MailServers::Process {
 public:
  Process(const std::vector<std::string>& arguments, const fs::path& log) : log(log) {
    device::SpawnPlan plan;
    plan.program = arguments[0];
    plan.arguments = arguments;
    // The log is opened for appending, so a server started again adds to the output of its earlier
    // run.
    plan.files = {{0, "/dev/null", O_RDONLY},
                  {1, log.string(), O_WRONLY | O_CREAT | O_APPEND, 0644}};
    plan.duplicates = {{1, 2}};
    device::Spawned started = device::Spawn(plan);
    if (started.error != 0) throw std::runtime_error("cannot start " + arguments[0]);
    pid = started.pid;
  }
  ~Process() {
    if (ended) return;
    ::kill(pid, SIGTERM);
    // waitpid both asks whether the process ended and reaps it, so success here leaves no zombie.
    // After 5 seconds without an end, SIGKILL follows and the wait blocks, as that signal cannot
    // be ignored.
    if (WaitUntil([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, std::chrono::seconds(5),
                  std::chrono::milliseconds(50))) {
      return;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Waits until the port accepts; throws with the log when it does not, or the
  // program ended.
  void AwaitPort(int port) {
    // The condition also holds when the program has ended, so a server that dies on a bad
    // configuration is reported at once and not after the full 5 seconds. The check below tells
    // the two outcomes apart.
    bool accepts = WaitUntil(
        [&] {
          if (Accepts(port)) return true;
          ended = ::waitpid(pid, nullptr, WNOHANG) == pid;
          return ended;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(25));
    if (accepts && !ended) return;
    throw std::runtime_error("a mail server did not start: " + ReadAll(log));
  }

 private:
  pid_t pid = 0;
  // Waited for already: its number may be another process's by now.
  bool ended = false;
  fs::path log;
};

MailServers::MailServers(bool expiredCertificate) {
  std::string pattern = (fs::temp_directory_path() / "corvane-mail-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the string itself, which afterwards holds the folder's real
  // name.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a folder for the servers");
  folder = pattern;
  mailUid = ::geteuid();
  mailGid = ::getegid();
  if (mailUid == 0) {
    // Dovecot serves no mail as root and runs its login processes as another user:
    // as root both are nobody, who must reach the folder.
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) throw std::runtime_error("no user nobody for the mail servers");
    mailUid = nobody->pw_uid;
    mailGid = nobody->pw_gid;
    // mkdtemp creates the folder with mode 0700, which would shut out every user but root.
    fs::permissions(folder, fs::perms(0755));
  }
  try {
    Prepare(expiredCertificate);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the folder is removed
    // here. Taking an error code keeps a failed removal from replacing the exception that is
    // passed on.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    throw;
  }
}

// The order matters: the certificates, the mail folder and the users file must exist before
// Dovecot starts, and the ports must be chosen before its configuration is written. OpenSMTPD
// comes last because it hands its mail to Dovecot's LMTP port.
void MailServers::Prepare(bool expiredCertificate) {
  MakeCertificate(folder / "key.pem", folder / "cert.pem", expiredCertificate);
  // A second self-signed pair that the Dovecot configuration does not name, so its certificate
  // does not match the one the server presents.
  MakeCertificate(folder / "foreign-key.pem", folder / "foreign.pem");
  fs::permissions(folder / "key.pem", fs::perms(0600));
  fs::create_directories(folder / "mail");
  // The mail user creates the Maildirs below this folder, which it could not do in one owned by
  // root.
  if (::chown((folder / "mail").c_str(), mailUid, mailGid) != 0) {
    throw std::runtime_error("cannot give the mail folder to the mail user");
  }
  std::string users;
  for (const std::string& user : Users()) {
    // One passwd-file line per user, with name, password, uid, gid, an empty field and the home
    // folder. For uid and gid 1000, ann's line ends in ":1000:1000::" and the path of mail/ann.
    users += user + ":{PLAIN}" + std::string(kMailPassword) + ":" + std::to_string(mailUid) + ":" +
             std::to_string(mailGid) + "::" + (folder / "mail" / user).string() + "\n";
  }
  WriteFile(folder / "users", users);
  // The ports stay reserved while Dovecot is stopped, for another test's servers;
  // one that a program outside the tests binds first is chosen anew.
  for (int attempt = 1;; ++attempt) {
    for (MailService service : {MailService::Imap, MailService::Imaps, MailService::Pop3,
                                MailService::Pop3s, MailService::Lmtp, MailService::Submission,
                                MailService::Submissions, MailService::Smtp}) {
      // A later attempt replaces every port, not only the one that was taken, so the configuration
      // has to be written again each time.
      ports.insert_or_assign(service, ReservedPort());
    }
    WriteDovecotConfig();
    try {
      StartDovecot();
      break;
    } catch (const std::exception&) {
      // StartDovecot stores the process before it waits for the ports, so a failed attempt may
      // leave one running; it is ended before the next begins. The third failure is passed on to
      // the constructor.
      dovecot.reset();
      if (attempt == 3) throw;
    }
  }
  if (::geteuid() != 0) {
    smtpWhyNot = "OpenSMTPD runs only as root";
  } else {
    try {
      StartSmtpd();
    } catch (const std::exception& failure) {
      // SMTP is optional: the reason is kept for the tests and the other services stay usable.
      smtpWhyNot = failure.what();
    }
  }
}

MailServers::~MailServers() {
  // OpenSMTPD goes first, as it delivers into Dovecot. The folder goes only after both have ended,
  // since they keep files in it.
  smtpd.reset();
  dovecot.reset();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

void MailServers::WriteDovecotConfig() const {
  // Matches the choice of mailUid in the constructor: nobody for root, otherwise the user who runs
  // the tests, as an unprivileged Dovecot cannot switch to another user.
  std::string user = ::geteuid() == 0 ? "nobody" : ::getpwuid(::geteuid())->pw_name;
  const group* mailGroup = ::getgrgid(mailGid);
  std::string f = folder.string();
  auto listener = [&](const char* name, MailService service, bool ssl) {
    return std::string("  inet_listener ") + name +
           " {\n    address = 127.0.0.1\n    port = " + std::to_string(Port(service)) + "\n" +
           (ssl ? "    ssl = yes\n" : "") + "  }\n";
  };
  std::string config =
      "protocols = imap pop3 lmtp submission\n"
      "base_dir = " +
      f +
      "/base\n"
      "state_dir = " +
      f +
      "/state\n"
      "log_path = " +
      f +
      "/dovecot.log\n"
      "info_log_path = " +
      f +
      "/dovecot.log\n"
      "default_internal_user = " +
      user +
      "\n"
      "default_internal_group = " +
      (mailGroup ? mailGroup->gr_name : user) +
      "\n"
      "default_login_user = " +
      user +
      "\n"
      "first_valid_uid = 1\n"
      "mail_location = maildir:" +
      f +
      "/mail/%n\n"
      "auth_username_format = %Ln\n"
      "ssl = yes\n"
      "ssl_cert = <" +
      f +
      "/cert.pem\n"
      "ssl_key = <" +
      f +
      "/key.pem\n"
      "disable_plaintext_auth = no\n"
      "auth_mechanisms = plain login\n"
      "auth_failure_delay = 0\n"
      "hostname = localhost\n"
      "pop3_uidl_format = %08Xu%08Xv\n"
      "submission_relay_host = 127.0.0.1\n"
      "submission_relay_port = " +
      std::to_string(Port(MailService::Smtp)) +
      "\n"
      "submission_relay_trusted = yes\n"
      "passdb {\n  driver = passwd-file\n  args = " +
      f +
      "/users\n}\n"
      "userdb {\n  driver = passwd-file\n  args = " +
      f +
      "/users\n}\n"
      "service imap-login {\n" +
      listener("imap", MailService::Imap, false) + listener("imaps", MailService::Imaps, true) +
      "}\n"
      "service pop3-login {\n" +
      listener("pop3", MailService::Pop3, false) + listener("pop3s", MailService::Pop3s, true) +
      "}\n"
      "service submission-login {\n" +
      listener("submission", MailService::Submission, false) +
      listener("submissions", MailService::Submissions, true) +
      "}\n"
      "service lmtp {\n" +
      listener("lmtp", MailService::Lmtp, false) +
      "}\n"
      "service doveadm {\n  unix_listener doveadm-server {\n    user = " +
      user + "\n  }\n}\n";
  WriteFile(folder / "dovecot.conf", config);
}

void MailServers::StartDovecot() {
  // -F keeps Dovecot in the foreground, so the process started here is the one that Process
  // signals and waits for. A Dovecot that detached would look ended and outlive the object.
  dovecot = std::make_unique<Process>(
      std::vector<std::string>{Program("dovecot"), "-F", "-c", (folder / "dovecot.conf").string()},
      folder / "dovecot.out");
  // One port of each login service and the LMTP port stand for the rest; each may take up to 5
  // seconds.
  for (MailService service :
       {MailService::Imap, MailService::Pop3, MailService::Lmtp, MailService::Submissions}) {
    dovecot->AwaitPort(Port(service));
  }
}

// Ports, configuration and mail stay as they are, so StartDovecot can bring the same server back.
void MailServers::StopDovecot() { dovecot.reset(); }

void MailServers::StartSmtpd() {
  std::string f = folder.string();
  fs::create_directories(folder / "spool");
  fs::create_directories(folder / "run");
  std::string users;
  for (const std::string& user : Users()) {
    // Each line maps a recipient to uid, gid and home folder, in OpenSMTPD's form "ann
    // 1000:1000:/folder".
    users += user + " " + std::to_string(mailUid) + ":" + std::to_string(mailGid) + ":" + f + "\n";
  }
  WriteFile(folder / "smtpusers", users);
  // Accepts mail for any domain and passes it to Dovecot over LMTP. rcpt-to makes it forward the
  // recipient's address, whose domain Dovecot then drops.
  WriteFile(folder / "smtpd.conf", "table users file:" + f +
                                       "/smtpusers\n"
                                       "listen on 127.0.0.1 port " +
                                       std::to_string(Port(MailService::Smtp)) +
                                       "\n"
                                       "action \"dovecot\" lmtp \"127.0.0.1:" +
                                       std::to_string(Port(MailService::Lmtp)) +
                                       "\" rcpt-to userbase <users>\n"
                                       "match from any for any action \"dovecot\"\n");
  // OpenSMTPD keeps its queue and control socket at fixed system paths: in a mount
  // namespace of its own, those are the test's folders.
  std::string script = Program("mount") + " --bind " + f + "/spool /var/spool && " +
                       Program("mount") + " --bind " + f + "/run /run && exec " + Program("smtpd") +
                       " -d -f " + f + "/smtpd.conf";
  // Private propagation keeps the bind mounts out of the system's own mount table. unshare and the
  // shell's final exec each replace themselves with the next program, and -d keeps smtpd in the
  // foreground, so the process number stays the one that Process signals.
  smtpd =
      std::make_unique<Process>(std::vector<std::string>{Program("unshare"), "-m", "--propagation",
                                                         "private", "sh", "-c", script},
                                folder / "smtpd.log");
  smtpd->AwaitPort(Port(MailService::Smtp));
}

std::string MailServers::NewUser() {
  // Names are not taken back: after u40 the next call throws.
  if (handedOut >= kSpareUsers)
    throw std::runtime_error("the mail servers have no more spare users");
  return "u" + std::to_string(++handedOut);
}

std::string MailServers::Url(MailService service, const std::string& user) const {
  static const std::map<MailService, const char*> schemes = {
      {MailService::Imap, "imap"},         {MailService::Imaps, "imaps"},
      {MailService::Pop3, "pop3"},         {MailService::Pop3s, "pop3s"},
      {MailService::Lmtp, "lmtp"},         {MailService::Submission, "smtp"},
      {MailService::Submissions, "smtps"}, {MailService::Smtp, "smtp"}};
  return std::string(schemes.at(service)) + "://" + (user.empty() ? "" : user + "@") +
         "127.0.0.1:" + std::to_string(Port(service));
}

fs::path MailServers::PasswordFile(const std::string& password) const {
  // The name comes from the password's hash, so the same password gives the same file again, while
  // different ones can be in use side by side.
  fs::path file = folder / ("password-" + std::to_string(std::hash<std::string>{}(password)));
  WriteFile(file, password + "\n", fs::perms(0600));
  return file;
}

void MailServers::Deliver(const std::string& user, const std::string& eml) const {
  char name[] = "/tmp/corvane-mail-message-XXXXXX";
  int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("cannot write a message to deliver");
  ::close(fd);
  // Raises mkstemp's mode 0600 to 0644, so that the mail user can read the message as well.
  WriteFile(name, eml);
  auto run =
      RunProgram(kDovecotLda, {"-c", (folder / "dovecot.conf").string(), "-d", user, "-p", name});
  ::unlink(name);
  // Checked only after the message file is removed, so a failed delivery leaves nothing behind in
  // /tmp.
  Check(run, "delivering to " + user);
}

void MailServers::DeliverOverLmtp(const std::string& user,
                                  const std::vector<std::string>& emls) const {
  Transfer(MailService::Lmtp, user, emls);
}

void MailServers::SendOverSmtp(const std::string& user, const std::string& eml) const {
  if (!SmtpRuns()) throw std::runtime_error("the SMTP server does not run");
  Transfer(MailService::Smtp, user, {eml});
}

// LMTP and SMTP differ, for one recipient, only in the greeting.
void MailServers::Transfer(MailService service, const std::string& user,
                           const std::vector<std::string>& emls) const {
  // All messages go through one session, one transaction each. A refused step throws, and the
  // messages after it are not sent.
  LmtpSession lmtp(Port(service));
  lmtp.Say(service == MailService::Lmtp ? "LHLO corvane.test\r\n" : "EHLO corvane.test\r\n", '2');
  for (const std::string& eml : emls) {
    lmtp.Say("MAIL FROM:<sender@corvane.test>\r\n", '2');
    lmtp.Say("RCPT TO:<" + user + "@corvane.test>\r\n", '2');
    // The server answers DATA with an intermediate 3xx reply and then waits for the message.
    lmtp.Say("DATA\r\n", '3');
    // Dot-stuffed, as the protocol carries lines that begin with a dot.
    std::string data;
    std::size_t at = 0;
    while (at < eml.size()) {
      std::size_t end = eml.find("\r\n", at);
      std::string line = eml.substr(at, end == std::string::npos ? std::string::npos : end - at);
      // Every line ends in CRLF here, even a last one that came without. The message "a\r\n.b"
      // becomes "a\r\n..b\r\n", and the lone dot sent after it ends the data; an unstuffed "."
      // line in the mail would end it too early.
      data += (line.starts_with(".") ? "." : "") + line + "\r\n";
      at = end == std::string::npos ? eml.size() : end + 2;
    }
    lmtp.Say(data + ".\r\n", '2');
  }
  lmtp.Say("QUIT\r\n", '2');
}

void MailServers::PlaceInMaildir(const std::string& user,
                                 const std::vector<std::string>& emls) const {
  const fs::path maildir = folder / "mail" / user;
  // The empty entry is the Maildir itself, made and handed over before its subfolders. Run as
  // root, they would otherwise belong to root and Dovecot could not move messages in them.
  for (const char* sub : {"", "new", "cur", "tmp"}) {
    fs::create_directories(maildir / sub);
    if (::chown((maildir / sub).c_str(), mailUid, mailGid) != 0) {
      throw std::runtime_error("cannot give the Maildir of " + user + " to the mail user");
    }
  }
  // Written in tmp/ and renamed into new/, as a delivery does, so that Dovecot never
  // sees a message half written; the names sort in the order given.
  for (std::size_t i = 0; i < emls.size(); ++i) {
    char name[64];
    // The index is padded to six digits so that the order of names is the order of numbers: 2
    // gives M000002 and 10 gives M000010. Counting starts at 0 in each call.
    std::snprintf(name, sizeof name, "1700000000.M%06zuP1.corvane", i);
    fs::path written = maildir / "tmp" / name;
    WriteFile(written, emls[i]);
    // The owner changes before the rename, so a message in new/ already belongs to the mail user.
    if (::chown(written.c_str(), mailUid, mailGid) != 0) {
      throw std::runtime_error("cannot give a message of " + user + " to the mail user");
    }
    fs::rename(written, maildir / "new" / name);
  }
}

// Returns doveadm's text as it stands, with the UID and flags of every message in the INBOX, for
// the test to read.
std::string MailServers::Listing(const std::string& user) const {
  auto run = RunProgram(Program("doveadm"), {"-c", (folder / "dovecot.conf").string(), "fetch",
                                             "-u", user, "uid flags", "mailbox", "INBOX", "all"});
  Check(run, "listing the INBOX of " + user);
  return run.out;
}

void MailServers::Renumber(const std::string& user) const {
  // Shared by all MailServers objects of the process, so no two calls set the same value: the
  // first sets 4001, the second 4002. A changed UIDVALIDITY tells an IMAP client that the UIDs it
  // remembers no longer count.
  static int next = 1;
  auto run = RunProgram(Program("doveadm"),
                        {"-c", (folder / "dovecot.conf").string(), "mailbox", "update", "-u", user,
                         "--uid-validity", std::to_string(4000 + next++), "INBOX"});
  Check(run, "renumbering the INBOX of " + user);
}

}  // namespace corv::test
