/*
 * Stores one account's mail as files whose subfolder is their state: new/ when waiting, then cur/
 * or rejected/, and sent/ for outgoing mail. Arrive and AcceptSent both write through Place, which
 * makes the folders, writes a temporary file and renames it into its target. A reader lists new/
 * with Waiting, reads a file by its name, then calls Keep or Reject, which takes it out of the
 * next listing. ReadKept can read it again after Keep. The object holds just a path and a name, so
 * the folders carry everything from one call to the next.
 */
#include "device/system/messaging/MailServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "text/Utf.h"

namespace corv::device {
namespace fs = std::filesystem;

namespace {

// A name that sorts in the order of arrival and is unique across processes.
std::string NewFileName() {
  // The counter is shared by all threads and so atomic; the generator is one per thread, because
  // mt19937 may not be used by two threads at once.
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 generator{std::random_device{}()};
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  char name[80];
  // The zero padding makes text order equal time order, which Waiting's sort relies on. Names made
  // in the same microsecond differ by the counter and the random part. The 36 characters fit well
  // within the buffer.
  std::snprintf(name, sizeof(name), "%016lld-%06u-%08x.eml", static_cast<long long>(micros),
                ++counter % 1000000, static_cast<unsigned>(generator()));
  return name;
}

Result<std::string> ReadFile(const fs::path& file, std::optional<std::size_t> limit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"cannot read " + file.string()};
  std::string content;
  if (limit) {
    content.resize(*limit);
    in.read(content.data(), static_cast<std::streamsize>(*limit));
    // A file shorter than the limit is cut back to what was read: limit 1000 on a 300-byte file
    // gives 300 bytes. Such a short read sets eofbit and failbit but not badbit, so the check
    // below does not take it for an error.
    content.resize(static_cast<std::size_t>(in.gcount()));
  } else {
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (in.bad()) return Error{"cannot read " + file.string()};
  return content;
}

}  // namespace

MailServer::MailServer(const DeviceRoot& root, std::u16string_view account)
    : folder(root.MailServerDir() / ToUtf8(account)), account(ToUtf8(account)) {}

Result<void> MailServer::CheckName() const {
  // The account must be exactly one path component: "..", for example, would lead out of the mail
  // server directory. The explicit length 3 keeps the NUL in the set of refused characters.
  if (account.empty() || account == "." || account == ".." ||
      account.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
    return Error{"\"" + account + "\" cannot name a mail server folder"};
  }
  return {};
}

Result<void> MailServer::Create() const {
  if (auto checked = CheckName(); !checked) return checked;
  for (const char* part : {"new", "cur", "sent"}) {
    std::error_code error;
    // A folder that exists already is no error here, so Place can call Create before each message.
    fs::create_directories(folder / part, error);
    if (error) return Error{"cannot create " + (folder / part).string() + ": " + error.message()};
  }
  return {};
}

Result<std::string> MailServer::Place(const fs::path& into, std::string_view eml) const {
  if (auto made = Create(); !made) return Error{made.ErrorMessage()};
  std::string name = NewFileName();
  // The temporary file lies beside new/ and not in it, so Waiting cannot list a half-written
  // message.
  fs::path temporary = folder / ("." + name + ".part");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(eml.data(), static_cast<std::streamsize>(eml.size()));
    // Flushing here brings a failed buffered write to light before the rename; a file that could
    // not be opened ends in this branch too. The block closes the stream before the file is
    // renamed.
    if (!out.flush()) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return Error{"cannot write " + temporary.string()};
    }
  }
  std::error_code error;
  fs::rename(temporary, into / name, error);
  if (error) {
    fs::remove(temporary, error);
    return Error{"cannot put a message into " + into.string()};
  }
  return name;
}

Result<std::string> MailServer::Arrive(std::string_view eml) const {
  return Place(folder / "new", eml);
}

Result<std::string> MailServer::AcceptSent(std::string_view eml) const {
  return Place(folder / "sent", eml);
}

Result<std::vector<std::string>> MailServer::Waiting() const {
  if (auto checked = CheckName(); !checked) return Error{checked.ErrorMessage()};
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder / "new", error), end; !error && it != end;
       it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!name.empty() && name[0] != '.' && it->is_regular_file()) names.push_back(name);
  }
  // A missing new/ counts as no mail and gives an empty list, so Waiting works before Create has
  // run.
  if (error && error != std::errc::no_such_file_or_directory) {
    return Error{"cannot read " + (folder / "new").string() + ": " + error.message()};
  }
  // Directory iteration has no defined order; sorting the names gives the order of arrival.
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::uintmax_t> MailServer::WaitingSize(const std::string& name) const {
  std::error_code error;
  std::uintmax_t size = fs::file_size(folder / "new" / name, error);
  if (error) return Error{"cannot read " + (folder / "new" / name).string()};
  return size;
}

Result<std::string> MailServer::ReadWaiting(const std::string& name,
                                            std::optional<std::size_t> limit) const {
  return ReadFile(folder / "new" / name, limit);
}

Result<void> MailServer::Keep(const std::string& name) const {
  std::error_code error;
  fs::create_directories(folder / "cur", error);
  // This overwrites the error of the call above, but a missing cur/ makes the rename fail as well,
  // so it is still reported.
  fs::rename(folder / "new" / name, folder / "cur" / name, error);
  if (error) return Error{"cannot move " + (folder / "new" / name).string() + " to cur/"};
  return {};
}

Result<std::string> MailServer::ReadKept(const std::string& name) const {
  // The name must stay inside cur/: "../sent/x" is refused for its slash, and names with a leading
  // dot are refused as well.
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
    return Error{"\"" + name + "\" names no message on the server"};
  }
  return ReadFile(folder / "cur" / name, std::nullopt);
}

Result<void> MailServer::Reject(const std::string& name) const {
  std::error_code error;
  // Create does not make rejected/, so it comes into being with the first rejected file.
  fs::create_directories(folder / "rejected", error);
  fs::rename(folder / "new" / name, folder / "rejected" / name, error);
  if (error) return Error{"cannot move " + (folder / "new" / name).string() + " to rejected/"};
  return {};
}

}  // namespace corv::device
