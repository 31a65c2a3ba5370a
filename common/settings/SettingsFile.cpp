#include "settings/SettingsFile.h"

#include <new>
#include <pugixml.hpp>

#include "base/CompanionPath.h"
#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "base/WholeFile.h"
#include "platform/Files.h"
#include "text/Utf.h"
#include "text/XmlEncoding.h"
#include "text/XmlWellFormed.h"

namespace corv {
namespace {

const char* QueryOf(AccountSelection selection) {
  switch (selection) {
    case AccountSelection::AutoSend:
      return "/corvane-settings/account[@autosend != \"0\"]";
    case AccountSelection::AutoReceive:
      return "/corvane-settings/account[@autoreceive != \"0\"]";
    case AccountSelection::All:
      break;
  }
  return "/corvane-settings/account";
}

// An attribute is on when present and anything but exactly "0".
bool IsOn(const pugi::xml_node& account, const char* name) {
  pugi::xml_attribute attribute = account.attribute(name);
  return attribute && std::string_view(attribute.value()) != "0";
}

// The text of the named child element, entity references resolved; none without it.
std::optional<std::u16string> ChildText(const pugi::xml_node& account, const char* name) {
  pugi::xpath_node child = account.select_node(name);
  if (!child) return std::nullopt;
  return ToUtf16(pugi::xpath_query("string(.)").evaluate_string(child));
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A character that XML 1.0 cannot carry (NUL, a control character other than tab,
// line feed and carriage return, U+FFFE, U+FFFF, an unpaired surrogate) is left out,
// so that every reader loads the file and reads back what the writer wrote, never a
// replacement character in its place; a carriage return is written as a reference,
// which a reader's line-end handling leaves as it stands.
void AppendEscaped(std::string& out, std::u16string_view text) {
  std::u16string carried;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      carried.push_back(unit);
      carried.push_back(text[++i]);
    } else if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit) && IsXmlChar(unit)) {
      carried.push_back(unit);
    }
  }
  for (char c : ToUtf8(carried)) {
    switch (c) {
      case '\r':
        out += "&#13;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
}

void AppendElement(std::string& out, const char* tag, const std::optional<std::u16string>& text) {
  if (!text) return;
  out += "<";
  out += tag;
  out += ">";
  AppendEscaped(out, *text);
  out += "</";
  out += tag;
  out += ">";
}

}  // namespace

SettingsFile::SettingsFile(const Platform& platform, std::u16string_view modulePath)
    : platform(platform), path(CompanionPath(modulePath, names::kSettingsFile)) {}

ReadResult SettingsFile::ReadAccounts(AccountSelection selection, DWORD waitLimit,
                                      const std::function<void(const AccountSettings&)>& action) {
  NamedMutex lock(*platform.kernel, names::kSettingsFileMutex);
  if (lock.Wait(waitLimit) == WAIT_TIMEOUT) return ReadResult::LockTimeout;

  std::optional<std::string> bytes = ReadWholeFile(platform, path, FILE_SHARE_READ);
  if (!bytes) return ReadResult::Failed;
  return ParseAccounts(*bytes, selection, action);
}

ReadResult SettingsFile::ParseAccounts(std::string_view bytes, AccountSelection selection,
                                       const std::function<void(const AccountSettings&)>& action) {
  if (bytes.empty()) return ReadResult::Failed;
  // A file that a strict parser would refuse gives no accounts, rather than the ones
  // that a lenient parse happens to find in it.
  std::optional<std::string> text = DecodeXmlDocument(bytes);
  if (!text || !IsWellFormedXml(*text)) return ReadResult::Failed;
  pugi::xml_document document;
  pugi::xml_parse_result parsed = document.load_buffer(
      text->data(), text->size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  if (!parsed) return ReadResult::Failed;

  // Every account is taken from the document before the first is handed on, so that
  // a query that fails halfway (its memory ran out) hands on none: the read fails as
  // one of a damaged file does, and the document goes with its owner.
  std::vector<AccountSettings> taken;
  try {
    pugi::xpath_node_set accounts = document.select_nodes(QueryOf(selection));
    for (const pugi::xpath_node& node : accounts) {
      pugi::xml_node account = node.node();
      AccountSettings& settings = taken.emplace_back();
      settings.autoreceive = IsOn(account, "autoreceive");
      settings.autosend = IsOn(account, "autosend");
      settings.name = ChildText(account, "name");
      settings.sender = ChildText(account, "sender");
      settings.body = ChildText(account, "body");
    }
  } catch (const pugi::xpath_exception&) {
    return ReadResult::Failed;
  } catch (const std::bad_alloc&) {
    return ReadResult::Failed;
  }
  for (const AccountSettings& settings : taken) action(settings);
  return ReadResult::Success;
}

std::string SettingsFile::Format(const std::vector<AccountEntry>& entries) {
  std::string out = "<corvane-settings>";
  for (const AccountEntry& entry : entries) {
    if (!entry.storeId || entry.mode == AccountMode::DoNotMonitor) continue;
    out += "<account autoreceive=\"";
    out += ReceivesAutomatically(entry.mode) ? "1" : "0";
    out += "\" autosend=\"";
    out += SendsAutomatically(entry.mode) ? "1" : "0";
    out += "\">";
    AppendElement(out, "name", entry.name);
    AppendElement(out, "sender", entry.sender);
    AppendElement(out, "body", entry.body);
    out += "</account>";
  }
  out += "</corvane-settings>";
  return out;
}

void SettingsFile::WriteAccounts(const std::vector<AccountEntry>& entries) {
  std::string bytes = Format(entries);
  std::u16string temporary = path + u".new";
  Files& files = *platform.files;

  NamedMutex lock(*platform.kernel, names::kSettingsFileMutex);
  lock.Wait(INFINITE);
  {
    KernelHandle file = OwnHandle(*platform.kernel,
                                  files.CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    if (!files.WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                         nullptr) ||
        written != bytes.size()) {
      file.Reset();
      files.DeleteFileW(temporary.c_str());
      return;
    }
  }
  // The old file is replaced only by a whole new one.
  if (!files.MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    files.DeleteFileW(temporary.c_str());
  }
}

}  // namespace corv
