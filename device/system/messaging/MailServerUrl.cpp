/*
 * Turns the text of a mail server URL into a checked ServerUrl and reads the password that is kept
 * apart from it. ParseServerUrl lets libcurl split the text, then tests scheme, password, path and
 * host in turn and returns at the first one that does not fit. Its errors quote the text through
 * Shown. ReadPasswordFile opens the file once and makes its checks on that descriptor before
 * reading. Neither function contacts a server or keeps state between calls.
 */
#include "device/system/messaging/MailServerUrl.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "base/UniqueResource.h"

namespace corv::device {
namespace {

struct UrlCloser {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct PartFreer {
  void operator()(char* part) const { curl_free(part); }
};

// The part of the URL, empty when it has none.
std::string Part(CURLU* url, CURLUPart which) {
  // With CURLU_DEFAULT_PORT libcurl gives the scheme's own port when the URL names none, such as
  // 993 for imaps.
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, which == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) !=
      CURLUE_OK) {
    return {};
  }
  // libcurl allocated the string and curl_free must release it; the returned std::string is copied
  // from it before owned goes out of scope.
  std::unique_ptr<char, PartFreer> owned(raw);
  return raw;
}

// The URL as an error may show it: a password in it is masked.
std::string Shown(std::string_view url) {
  std::string shown(url);
  std::size_t start = shown.find("://");
  std::size_t at = start == std::string::npos ? std::string::npos : shown.find('@', start + 3);
  std::size_t colon = at == std::string::npos ? std::string::npos : shown.find(':', start + 3);
  if (colon != std::string::npos && colon < at) shown.replace(colon + 1, at - colon - 1, "***");
  return "\"" + shown + "\"";
}

bool IsLoopback(const std::string& host) {
  // libcurl gives an IPv6 host with its brackets, hence "[::1]" and not "::1".
  return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

}  // namespace

Result<ServerUrl> ParseServerUrl(std::string_view text, ServerDirection direction) {
  std::string shown = Shown(text);
  std::unique_ptr<CURLU, UrlCloser> url(curl_url());
  if (!url) return Error{"cannot read the URL " + shown};
  // libcurl needs a terminated string, which a string_view does not promise.
  std::string copy(text);
  // With no flags set, libcurl guesses no scheme, so a bare "mail.example.com" fails here.
  if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) {
    return Error{shown + " is no URL; write it as imaps://USER@HOST[:PORT]"};
  }
  ServerUrl server;
  std::string scheme = Part(url.get(), CURLUPART_SCHEME);
  bool incoming = direction == ServerDirection::Incoming;
  if (incoming && (scheme == "imap" || scheme == "imaps")) {
    server.protocol = MailProtocol::Imap;
  } else if (incoming && (scheme == "pop3" || scheme == "pop3s")) {
    server.protocol = MailProtocol::Pop3;
  } else if (!incoming && (scheme == "smtp" || scheme == "smtps")) {
    server.protocol = MailProtocol::Smtp;
  } else {
    return Error{shown + (incoming
                              ? " is no incoming server: use imap://, imaps://, pop3:// or pop3s://"
                              : " is no outgoing server: use smtp:// or smtps://")};
  }
  // Just the six schemes accepted above get this far, and of those the TLS forms are the ones that
  // end in "s".
  server.implicitTls = scheme.ends_with('s');
  if (!Part(url.get(), CURLUPART_PASSWORD).empty()) {
    return Error{shown + " holds a password; give it in a file with --password-file instead"};
  }
  std::string path = Part(url.get(), CURLUPART_PATH);
  // libcurl reports the path as "/" when the URL has none, so that counts as empty.
  if ((!path.empty() && path != "/") || !Part(url.get(), CURLUPART_QUERY).empty() ||
      !Part(url.get(), CURLUPART_FRAGMENT).empty()) {
    return Error{shown + " names more than a server; write it as " + scheme +
                 "://USER@HOST[:PORT]"};
  }
  char* user = nullptr;
  if (curl_url_get(url.get(), CURLUPART_USER, &user, CURLU_URLDECODE) == CURLUE_OK) {
    std::unique_ptr<char, PartFreer> owned(user);
    server.user = user;
  }
  server.host = Part(url.get(), CURLUPART_HOST);
  if (server.host.empty()) return Error{shown + " names no host"};
  server.loopback = IsLoopback(server.host);
  server.base = scheme + "://" + server.host + ":" + Part(url.get(), CURLUPART_PORT);
  return server;
}

Result<std::string> ReadPasswordFile(const std::string& file) {
  // O_NOFOLLOW makes the open fail when the file itself is a symbolic link. The checks below use
  // the descriptor, so they concern the very file that is read, even if the path is replaced
  // meanwhile.
  UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!descriptor) return Error{"cannot read the password file " + file};
  struct stat status {};
  if (::fstat(descriptor.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return Error{"the password file " + file + " is no regular file"};
  }
  // One permission bit for group or others is enough to refuse: mode 0640 fails on its group read
  // bit, 0600 passes.
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return Error{"the password file " + file + " can be read by others; chmod 600 it"};
  }
  std::string content;
  char buffer[512];
  ssize_t got;
  // The size test bounds how much is held in memory, however large the file is.
  while ((got = ::read(descriptor.Get(), buffer, sizeof buffer)) > 0 && content.size() < 4096) {
    content.append(buffer, static_cast<std::size_t>(got));
  }
  if (got < 0) return Error{"cannot read the password file " + file};
  // The line end is not part of the password, whether LF or CR LF. A file without one is used as
  // it is, and an empty file gives an empty password, not an error.
  std::size_t end = content.find_first_of("\r\n");
  if (end != std::string::npos) content.resize(end);
  return content;
}

}  // namespace corv::device
