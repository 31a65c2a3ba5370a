/*
 * Runs mail requests over one libcurl easy handle that is set up once and then used again and
 * again. Open parses the URL, reads the password and sets the options that hold for the whole
 * session; Request and Send add those of one transfer, run it through Perform and take them back.
 * Responses collect in the session's buffer, which Perform empties before each transfer. A flag
 * shared by the whole process lets AbortAll stop transfers from outside.
 */
#include "device/system/messaging/MailConnection.h"

#include <curl/curl.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "device/system/messaging/CurlSetup.h"

namespace corv::device {
namespace {

struct ListFreer {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Called by libcurl for each piece that arrives. The piece is copied because its buffer is
// libcurl's own, and any return other than the full length would make libcurl fail the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

// Shared by all sessions: Perform reads it before a transfer and Progress during one, while
// AbortAll may set it from another thread.
std::atomic<bool> aborting{false};

// A result other than 0 tells libcurl to end the transfer, which Perform then reports as failed.
int Progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return aborting ? 1 : 0; }

// Views the message without copying it, so the caller's text must outlive the transfer.
struct Upload {
  std::string_view data;
  std::size_t position = 0;
};

// Gives libcurl the next piece of the upload. With a buffer of 65536 bytes, a message of 100000
// goes out as 65536, then 34464, then 0, and the 0 marks its end.
std::size_t Supply(char* buffer, std::size_t size, std::size_t count, void* from) {
  auto* upload = static_cast<Upload*>(from);
  std::size_t taken = std::min(size * count, upload->data.size() - upload->position);
  std::memcpy(buffer, upload->data.data() + upload->position, taken);
  upload->position += taken;
  return taken;
}

}  // namespace

// Held through a pointer because libcurl is given the addresses of error and received: they must
// stay where they are when the MailConnection is moved.
struct MailConnection::Session {
  CurlEasy handle;
  std::string received;
  char error[CURL_ERROR_SIZE] = "";
};

MailConnection::MailConnection(ServerUrl server, std::unique_ptr<Session> session)
    : server(std::move(server)), session(std::move(session)) {}
MailConnection::MailConnection(MailConnection&&) noexcept = default;
MailConnection& MailConnection::operator=(MailConnection&&) noexcept = default;
MailConnection::~MailConnection() = default;

Result<MailConnection> MailConnection::Open(const std::string& url, ServerDirection direction,
                                            const MailAccountServer& settings) {
  auto server = ParseServerUrl(url, direction);
  if (!server) return Error{server.ErrorMessage()};
  std::string password;
  if (!settings.passwordFile.empty()) {
    auto read = ReadPasswordFile(settings.passwordFile);
    if (!read) return Error{read.ErrorMessage()};
    password = std::move(*read);
  }
  InitializeCurl();
  auto session = std::make_unique<Session>();
  session->handle.reset(curl_easy_init());
  CURL* handle = session->handle.get();
  if (handle == nullptr) return Error{"cannot start a session with " + server->base};
  long timeout = static_cast<long>(settings.timeoutSeconds);
  // Keeps libcurl from using signals for its timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // libcurl calls Progress only when this is 0; without it AbortAll could not end a running
  // transfer.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "imap,imaps,pop3,pop3s,smtp,smtps");
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, session->error);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &session->received);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeout);
  curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
  // A server that stops sending in the middle of a message is as silent as one that
  // never answers.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, timeout);
  RequireServerTls(handle, *server, settings.caFile);
  if (!server->user.empty()) {
    curl_easy_setopt(handle, CURLOPT_USERNAME, server->user.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
  }
  // libcurl keeps a copy; this one is not left behind in freed memory.
  ::explicit_bzero(password.data(), password.size());
  return MailConnection(std::move(*server), std::move(session));
}

void MailConnection::AbortAll(bool abort) { aborting = abort; }

Result<void> MailConnection::Perform(const std::string& what) {
  if (aborting) return Error{what + " on " + server.base + " not begun: the device is stopping"};
  // libcurl writes this buffer only when it has something to say, so an earlier message would
  // otherwise be taken for this transfer's.
  session->error[0] = '\0';
  session->received.clear();
  CURLcode code = curl_easy_perform(session->handle.get());
  if (code == CURLE_OK) return {};
  std::string detail = session->error[0] != '\0' ? session->error : curl_easy_strerror(code);
  return Error{what + " on " + server.base + " failed: " + detail};
}

Result<std::string> MailConnection::Request(std::string_view path, std::string_view command) {
  CURL* handle = session->handle.get();
  std::string url = server.base + std::string(path);
  std::string request(command);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.empty() ? nullptr : request.c_str());
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
  auto done = Perform(request.empty() ? "reading " + std::string(path) : request);
  // Options stay on the handle: left in place, this command would be sent again by the next
  // Request that only reads a path.
  curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, nullptr);
  if (!done) return Error{done.ErrorMessage()};
  return std::move(session->received);
}

Result<void> MailConnection::Send(const std::string& from,
                                  const std::vector<std::string>& recipients,
                                  std::string_view message) {
  CURL* handle = session->handle.get();
  std::unique_ptr<curl_slist, ListFreer> list;
  for (const std::string& recipient : recipients) {
    // Append returns null on failure and leaves the old list whole, still owned by list. On
    // success it returns the head, which from the second recipient on is the pointer list already
    // holds. It is therefore released before the reset, which would otherwise free the list just
    // grown.
    curl_slist* grown = curl_slist_append(list.get(), recipient.c_str());
    if (grown == nullptr) return Error{"cannot list the recipients"};
    (void)list.release();
    list.reset(grown);
  }
  Upload upload{message, 0};
  std::string url = server.base;
  std::string sender = "<" + from + ">";
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_MAIL_FROM, sender.c_str());
  // libcurl copies strings but not this list, so it must live until Perform returns.
  curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, list.get());
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, Supply);
  curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
  auto done = Perform("sending to " + std::to_string(recipients.size()) + " recipient(s)");
  // The list and the upload are locals of this call. The handle outlives them, so its pointers to
  // them are cleared whether or not the transfer succeeded.
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, nullptr);
  curl_easy_setopt(handle, CURLOPT_READDATA, nullptr);
  return done;
}

}  // namespace corv::device
