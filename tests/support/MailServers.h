// MailServers: real mail servers on loopback for the length of a test suite, in a
// temporary folder, on ports chosen when they start: Dovecot (IMAP and IMAPS, POP3
// and POP3S, LMTP, and submission with STARTTLS or implicit TLS, relaying to the
// SMTP server) and OpenSMTPD (plain SMTP on loopback, delivering into Dovecot over
// LMTP). Users ann, bob and spare ones for each test, password kMailPassword, are in a passwd-file;
// the servers' certificate is made at start with openssl, for 127.0.0.1 and localhost. Nothing of a
// system-wide instance is used: Dovecot's base, state and log paths are in the folder, and
// OpenSMTPD runs in a mount namespace of its own whose spool and run folders are the test's.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ReservedPort.h"

namespace corv::test {

// The password of every user of the servers.
inline constexpr const char* kMailPassword = "Corvane-Pw-7431";

enum class MailService { Imap, Imaps, Pop3, Pop3s, Lmtp, Submission, Submissions, Smtp };

class MailServers {
 public:
  // Starts them; throws when a server does not start, with its log. An expired
  // certificate is one whose time has passed (the servers show it all the same).
  explicit MailServers(bool expiredCertificate = false);
  ~MailServers();
  MailServers(const MailServers&) = delete;
  MailServers& operator=(const MailServers&) = delete;

  // A user of its own for a test, with an empty mailbox ("u1", "u2", ...).
  std::string NewUser();
  int Port(MailService service) const { return ports.at(service).Number(); }
  // "imaps://ann@127.0.0.1:PORT" (no user for the plain SMTP server).
  std::string Url(MailService service, const std::string& user = {}) const;
  // The certificate the servers show, to pass as --ca-file.
  std::filesystem::path CaFile() const { return folder / "cert.pem"; }
  // Another self-signed certificate, one the servers' is not.
  std::filesystem::path ForeignCaFile() const { return folder / "foreign.pem"; }
  // A private file holding the password (the right one unless told).
  std::filesystem::path PasswordFile(const std::string& password = kMailPassword) const;
  // Whether the SMTP server runs: it needs root and mount namespaces; why not if not.
  bool SmtpRuns() const { return smtpd != nullptr; }
  const std::string& SmtpWhyNot() const { return smtpWhyNot; }

  // Puts a message into the user's INBOX, as a delivery would.
  void Deliver(const std::string& user, const std::string& eml) const;
  // Delivers the messages to the user over LMTP, in one session, as a mail server
  // hands mail to Dovecot; throws when the server refuses one.
  void DeliverOverLmtp(const std::string& user, const std::vector<std::string>& emls) const;
  // Sends the message to the user through the SMTP server (which must run), as a mail
  // from outside reaches it.
  void SendOverSmtp(const std::string& user, const std::string& eml) const;
  // Puts many messages into the user's INBOX at once, as files of its Maildir's new/
  // folder, which Dovecot takes in, in this order, when the mailbox is next opened:
  // for a burst a delivery each would take minutes.
  void PlaceInMaildir(const std::string& user, const std::vector<std::string>& emls) const;
  // The UIDs, sizes and flags of the user's INBOX, as an IMAP listing.
  std::string Listing(const std::string& user) const;
  // Makes the mailbox's UIDs anew (a new UIDVALIDITY), as a rebuilt mailbox has them.
  void Renumber(const std::string& user) const;

  // Stops Dovecot (the servers are down), and starts it again.
  void StopDovecot();
  void StartDovecot();

  class Process;

 private:
  // Everything but the folder: certificates, users, Dovecot and OpenSMTPD.
  void Prepare(bool expiredCertificate);
  void WriteDovecotConfig() const;
  void StartSmtpd();
  void Transfer(MailService service, const std::string& user,
                const std::vector<std::string>& emls) const;

  std::filesystem::path folder;
  std::map<MailService, ReservedPort> ports;
  int handedOut = 0;
  uid_t mailUid = 0;
  gid_t mailGid = 0;
  std::unique_ptr<Process> dovecot;
  std::unique_ptr<Process> smtpd;
  std::string smtpWhyNot;
};

}  // namespace corv::test
