// `corvdevice reg get|set|delete|list`: the device's registry editor.
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/host/Verb.h"
#include "device/system/messaging/EntryId.h"
#include "device/system/registry/SqliteRegistry.h"
#include "settings/SettingsRegistry.h"
#include "text/TextBytes.h"
#include "text/TextList.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::host {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kKeyHelp =
    "key: a root (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, or HKCU, HKLM, "
    "HKCR) and its path, such as HKCU\\ControlPanel\\Sounds\\E-mail";
constexpr const char* kNameHelp = "value name; \"\" is the key's default value";

// A key as the command line names it.
struct KeyName {
  HKEY root = nullptr;
  std::u16string path;
  // The root's full name and the path, for messages.
  std::string shown;
};

// Turns slashes into backslashes, splits at the first one and matches the first part against the
// full and short root names. "HKCU/ControlPanel/Sounds/" gives HKEY_CURRENT_USER, the path
// ControlPanel\Sounds and the shown name HKEY_CURRENT_USER\ControlPanel\Sounds. A root alone gives
// an empty path; any other beginning throws.
KeyName ParseKey(const std::string& text) {
  static const struct {
    const char16_t* name;
    const char16_t* abbreviation;
    HKEY key;
  } roots[] = {
      {u"HKEY_CLASSES_ROOT", u"HKCR", HKEY_CLASSES_ROOT},
      {u"HKEY_CURRENT_USER", u"HKCU", HKEY_CURRENT_USER},
      {u"HKEY_LOCAL_MACHINE", u"HKLM", HKEY_LOCAL_MACHINE},
  };
  std::u16string key = ToUtf16(text);
  for (char16_t& c : key) {
    if (c == u'/') c = u'\\';
  }
  // With no backslash, find returns npos, which min cuts to the length: the whole text is then the
  // root name. The min below likewise keeps substr from starting past the end, where it would
  // throw.
  std::size_t separator = std::min(key.find(u'\\'), key.size());
  std::u16string_view rootName = std::u16string_view(key).substr(0, separator);
  for (const auto& root : roots) {
    if (EqualsIgnoreCase(rootName, root.name) || EqualsIgnoreCase(rootName, root.abbreviation)) {
      KeyName name{root.key, key.substr(std::min(separator + 1, key.size())), ToUtf8(root.name)};
      while (!name.path.empty() && name.path.back() == u'\\') name.path.pop_back();
      if (!name.path.empty()) name.shown += "\\" + ToUtf8(name.path);
      return name;
    }
  }
  throw VerbFailure{"\"" + text +
                        "\" does not begin with a root key (HKEY_CURRENT_USER, "
                        "HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKCU, HKLM or HKCR)",
                    2};
}

std::string ShownValue(const std::u16string& name) {
  return name.empty() ? "the default value" : "value \"" + ToUtf8(name) + "\"";
}

// Never returns, so callers need no return after it: the code that follows a checked call runs
// only on ERROR_SUCCESS.
[[noreturn]] void Fail(const std::string& what, LONG result) {
  throw VerbFailure{what + " (error " + std::to_string(result) + ")"};
}

// Turns a failed open into a VerbFailure with the registry's own message. The caller owns the
// registry and must keep it alive as long as the SettingsRegistry built on it; the verbs declare
// it first, so it is destroyed last.
std::unique_ptr<device::SqliteRegistry> OpenRegistry(const VerbContext& context) {
  device::DeviceRoot root = context.RequireDevice();
  auto registry = device::SqliteRegistry::Open(root.RegistryFile());
  if (!registry) throw VerbFailure{registry.ErrorMessage()};
  return std::move(*registry);
}

// Does not create anything, so Get, List and the deletion of a value fail on a missing key; only
// Set creates one.
void OpenKey(SettingsRegistry& key, const KeyName& name, REGSAM access) {
  LONG result = key.OpenKey(name.root, name.path.c_str(), access);
  if (result == ERROR_FILE_NOT_FOUND) throw VerbFailure{"no key " + name.shown};
  if (result != ERROR_SUCCESS) Fail("cannot open " + name.shown, result);
}

// The text of REG_SZ data: one NUL, at the end.
std::optional<std::u16string> AsText(const Bytes& data) {
  auto text = BytesToText(data);
  // The first NUL must be the last character: "ab" and its NUL has it at index 2 of 3 characters
  // and passes, while a text without a NUL, or with one in the middle, gives nullopt and is shown
  // as hex. Empty data is refused before size() - 1 could wrap; a lone NUL is the empty text.
  if (!text || text->empty() || text->find(u'\0') != text->size() - 1) return std::nullopt;
  text->pop_back();
  return text;
}

// The strings of REG_MULTI_SZ data laid out as the phone lays it out: each with its
// NUL, then one more NUL.
std::optional<std::vector<std::u16string>> AsTextList(const Bytes& data) {
  auto text = BytesToText(data);
  if (!text) return std::nullopt;
  std::vector<std::u16string> strings = SplitTextList(*text);
  // Any difference after splitting and joining again means the data holds something the list would
  // not show, so it does not count as a list and is printed as hex.
  if (JoinTextList(strings) != *text) return std::nullopt;
  return strings;
}

std::string TypeName(DWORD type) {
  switch (type) {
    case REG_NONE:
      return "REG_NONE";
    case REG_SZ:
      return "REG_SZ";
    case REG_EXPAND_SZ:
      return "REG_EXPAND_SZ";
    case REG_BINARY:
      return "REG_BINARY";
    case REG_DWORD:
      return "REG_DWORD";
    case REG_MULTI_SZ:
      return "REG_MULTI_SZ";
    default:
      // A type without a name here keeps its number, so 9 shows as REG_9.
      return "REG_" + std::to_string(type);
  }
}

// A value as lines of text: a number, a text, one line per string of a list, or
// hex: and the bytes when the data is not what its type promises.
std::vector<std::string> ValueLines(DWORD type, const Bytes& data) {
  // Data whose size or layout does not fit its type falls through to the hex line at the end. A
  // list without strings yields no lines at all, so callers cannot count on a first line.
  if (type == REG_DWORD && data.size() == 4) {
    // The bytes are little-endian: 2C 01 00 00 is 44 + 1 * 256 = 300. Each is widened to DWORD
    // before its shift, since a plain byte would become a signed int and a shift by 24 could reach
    // the sign bit.
    DWORD value =
        DWORD{data[0]} | DWORD{data[1]} << 8 | DWORD{data[2]} << 16 | DWORD{data[3]} << 24;
    return {std::to_string(value)};
  }
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    if (auto text = AsText(data)) return {ToUtf8(*text)};
  }
  if (type == REG_MULTI_SZ) {
    if (auto strings = AsTextList(data)) {
      std::vector<std::string> lines;
      for (const auto& string : *strings) lines.push_back(ToUtf8(string));
      return lines;
    }
  }
  return {"hex:" + device::HexText(data)};
}

// A value on one line, for listing: the strings of a list each in double quotes.
std::string OneLine(DWORD type, const Bytes& data) {
  if (type == REG_MULTI_SZ) {
    // Well-formed lists must be handled here, because an empty one would leave front() below
    // without a line. What gets past this point gives exactly one line, be it a number, a text or
    // hex.
    if (auto strings = AsTextList(data)) {
      std::string line;
      for (const auto& string : *strings)
        line += (line.empty() ? "\"" : " \"") + ToUtf8(string) + "\"";
      return line;
    }
  }
  return ValueLines(type, data).front();
}

// Tries a 64-byte buffer first and, on ERROR_MORE_DATA, grows it to the size the registry reports
// and asks again. The value's type goes back through the type parameter.
Bytes ReadValue(device::SqliteRegistry& registry, SettingsRegistry& key, const KeyName& keyName,
                const std::u16string& name, DWORD& type) {
  Bytes data(64);
  while (true) {
    // Goes in as the buffer's capacity and comes back as the data's length, so it is set again on
    // every round.
    DWORD size = static_cast<DWORD>(data.size());
    LONG result =
        registry.RegQueryValueExW(key.Key(), name.c_str(), nullptr, &type, data.data(), &size);
    if (result == ERROR_MORE_DATA) {
      data.resize(size);
      continue;
    }
    if (result == ERROR_FILE_NOT_FOUND) {
      throw VerbFailure{"no " + ShownValue(name) + " in " + keyName.shown};
    }
    if (result != ERROR_SUCCESS)
      Fail("cannot read " + ShownValue(name) + " in " + keyName.shown, result);
    // Cuts off the unused end of the buffer; the size and NUL checks in ValueLines depend on the
    // exact length.
    data.resize(size);
    return data;
  }
}

DWORD ParseDword(const std::string& text) {
  // "0x" alone is too short to count as hexadecimal and is then refused for its x.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  std::string digits = hex ? text.substr(2) : text;
  const std::string allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  // The characters are checked first because stoull would accept signs, leading blanks and
  // trailing text. Ten digits in either base fit in 64 bits, so stoull cannot overflow; the range
  // test then refuses values such as 4294967296.
  if (!digits.empty() && digits.size() <= 10 &&
      digits.find_first_not_of(allowed) == std::string::npos) {
    unsigned long long value = std::stoull(digits, nullptr, hex ? 16 : 10);
    if (value <= 0xFFFFFFFFull) return static_cast<DWORD>(value);
  }
  throw VerbFailure{"--dword \"" + text +
                        "\" is not a number from 0 to 4294967295 "
                        "(decimal, or hexadecimal after 0x)",
                    2};
}

// One instance is shared by the subcommands of reg: the parser writes into it and the chosen
// callback reads it.
struct RegOptions {
  std::string key;
  std::string name;
  // Belongs to delete alone, so its count says nothing about a NAME given to get or set.
  CLI::Option* nameOption = nullptr;
  std::string dword;
  std::string text;
  std::vector<std::string> strings;
  CLI::Option* dwordOption = nullptr;
  CLI::Option* textOption = nullptr;
  CLI::Option* stringsOption = nullptr;

  // Empty both when NAME is left out and when it is "", so get without a NAME reads the default
  // value.
  std::u16string Name() const { return ToUtf16(name); }
};

void Get(const VerbContext& context, const RegOptions& options) {
  KeyName keyName = ParseKey(options.key);
  auto registry = OpenRegistry(context);
  SettingsRegistry key(*registry);
  OpenKey(key, keyName, KEY_READ);
  DWORD type = REG_NONE;
  Bytes data = ReadValue(*registry, key, keyName, options.Name(), type);
  for (const std::string& line : ValueLines(type, data)) std::cout << line << "\n";
}

void Set(const VerbContext& context, const RegOptions& options) {
  KeyName keyName = ParseKey(options.key);
  DWORD number = 0;
  std::u16string list;
  // The input is parsed and checked before the registry is opened and the key created, so a bad
  // number or an empty list string leaves no new key behind.
  if (options.dwordOption->count() > 0) number = ParseDword(options.dword);
  if (options.stringsOption->count() > 0) {
    std::vector<std::u16string> strings;
    for (const std::string& string : options.strings) {
      // An empty string would put a NUL right after another, which is the end mark of REG_MULTI_SZ
      // data, and so cut the list short.
      if (string.empty()) throw VerbFailure{"--multi-sz: a list cannot hold an empty string", 2};
      strings.push_back(ToUtf16(string));
    }
    list = JoinTextList(strings);
  }
  auto registry = OpenRegistry(context);
  SettingsRegistry key(*registry);
  LONG result = key.CreateKey(keyName.root, keyName.path.c_str(), nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, nullptr);
  if (result != ERROR_SUCCESS) Fail("cannot create " + keyName.shown, result);
  std::u16string name = options.Name();
  if (options.dwordOption->count() > 0) {
    result = key.WriteDword(name.c_str(), number);
  } else if (options.textOption->count() > 0) {
    result = key.WriteText(name.c_str(), ToUtf16(options.text).c_str());
  } else {
    // The list goes in as a pointer without a length, so only the NULs from JoinTextList can show
    // where it ends.
    result = key.WriteTextList(name.c_str(), list.c_str());
  }
  if (result != ERROR_SUCCESS)
    Fail("cannot write " + ShownValue(name) + " in " + keyName.shown, result);
}

void Delete(const VerbContext& context, const RegOptions& options) {
  KeyName keyName = ParseKey(options.key);
  auto registry = OpenRegistry(context);
  // The option's count decides, not its text: "" is a valid NAME for the default value, and a test
  // for empty text would delete the whole key instead.
  if (options.nameOption->count() > 0) {
    SettingsRegistry key(*registry);
    OpenKey(key, keyName, KEY_WRITE);
    std::u16string name = options.Name();
    LONG result = key.RemoveValue(name.c_str());
    if (result == ERROR_FILE_NOT_FOUND) {
      throw VerbFailure{"no " + ShownValue(name) + " in " + keyName.shown};
    }
    if (result != ERROR_SUCCESS)
      Fail("cannot delete " + ShownValue(name) + " in " + keyName.shown, result);
    return;
  }
  // A root given alone arrives here with an empty path; ERROR_ACCESS_DENIED is reported as that
  // case.
  LONG result = registry->RegDeleteKeyW(keyName.root, keyName.path.c_str());
  if (result == ERROR_FILE_NOT_FOUND) throw VerbFailure{"no key " + keyName.shown};
  if (result == ERROR_ACCESS_DENIED)
    throw VerbFailure{"a root key cannot be deleted: " + keyName.shown};
  if (result != ERROR_SUCCESS) Fail("cannot delete " + keyName.shown, result);
}

void List(const VerbContext& context, const RegOptions& options) {
  KeyName keyName = ParseKey(options.key);
  auto registry = OpenRegistry(context);
  SettingsRegistry key(*registry);
  OpenKey(key, keyName, KEY_READ);
  std::vector<char16_t> buffer(256);
  DWORD index = 0;
  while (true) {
    // Holds the buffer's capacity on the way in and the name's length without its NUL on the way
    // out, so it is set again on every round.
    DWORD length = static_cast<DWORD>(buffer.size());
    LONG result = registry->RegEnumKeyExW(key.Key(), index, buffer.data(), &length, nullptr,
                                          nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    // The index stays as it is, so the same subkey is asked for again with a buffer twice as
    // large: 256 characters, then 512.
    if (result == ERROR_MORE_DATA) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (result != ERROR_SUCCESS) Fail("cannot list the keys of " + keyName.shown, result);
    std::cout << ToUtf8(std::u16string_view(buffer.data(), length)) << "\\\n";
    ++index;
  }
  std::vector<device::SqliteRegistry::Value> values;
  if (LONG result = registry->EnumValues(key.Key(), values); result != ERROR_SUCCESS) {
    Fail("cannot list the values of " + keyName.shown, result);
  }
  for (const auto& value : values) {
    std::cout << (value.name.empty() ? "(default)" : ToUtf8(value.name)) << "\t"
              << TypeName(value.type) << "\t" << OneLine(value.type, value.data) << "\n";
  }
}

}  // namespace

// Only builds the commands; the work happens when the parser runs the chosen callback. The context
// is captured by reference and must outlive that parse, while each callback's copy of the shared
// pointer keeps the options alive after this function returns.
void AddRegVerb(CLI::App& app, VerbContext& context) {
  CLI::App* reg = app.add_subcommand("reg", "read and change the device's registry");
  // Exactly one subcommand per run, which is what lets them all bind KEY to the same field.
  reg->require_subcommand(1);
  auto options = std::make_shared<RegOptions>();

  CLI::App* get = reg->add_subcommand(
      "get",
      "print a value: REG_DWORD in decimal, REG_SZ and REG_EXPAND_SZ as text, REG_MULTI_SZ "
      "one string per line, anything else as hex: and its bytes");
  get->add_option("KEY", options->key, kKeyHelp)->required();
  get->add_option("NAME", options->name, kNameHelp);
  get->callback([&context, options] { Get(context, *options); });

  CLI::App* set =
      reg->add_subcommand("set", "write a value, creating the key and any key missing on its path");
  set->add_option("KEY", options->key, kKeyHelp)->required();
  set->add_option("NAME", options->name, kNameHelp)->required();
  CLI::Option_group* data = set->add_option_group("data", "the value's type and data: exactly one");
  options->dwordOption =
      data->add_option("--dword", options->dword, "REG_DWORD: a number, decimal or 0x hexadecimal");
  options->textOption = data->add_option("--sz", options->text, "REG_SZ: a text");
  options->stringsOption =
      data->add_option("--multi-sz", options->strings, "REG_MULTI_SZ: one or more texts");
  // Set relies on this: it tests for --dword and --sz and takes whatever remains for --multi-sz.
  data->require_option(1);
  set->callback([&context, options] { Set(context, *options); });

  CLI::App* remove = reg->add_subcommand(
      "delete", "delete a value, or without NAME the key with everything below it");
  remove->add_option("KEY", options->key, kKeyHelp)->required();
  options->nameOption = remove->add_option("NAME", options->name, kNameHelp);
  remove->callback([&context, options] { Delete(context, *options); });

  CLI::App* list = reg->add_subcommand("list", "list a key's subkeys, then its values");
  list->add_option("KEY", options->key, kKeyHelp)->required();
  list->footer(
      "Output: one line per subkey, its name followed by a backslash, in name order; then one "
      "line per value: NAME, TYPE and VALUE separated by tabs. The default value is named "
      "(default); VALUE is as `reg get` prints it, with the strings of a REG_MULTI_SZ value in "
      "double quotes on one line.");
  list->callback([&context, options] { List(context, *options); });
}

}  // namespace corv::host
