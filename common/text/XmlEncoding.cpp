#include "text/XmlEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "base/UniqueResource.h"
#include "text/Utf.h"

namespace corv {
namespace {

struct IconvTraits {
  using Handle = iconv_t;
  static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }
  static bool IsValid(iconv_t converter) { return converter != Invalid(); }
  static void Close(iconv_t converter) { iconv_close(converter); }
};
using UniqueIconv = UniqueResource<IconvTraits>;

enum class ByteOrderMark { None, Utf8, Utf16Little, Utf16Big };

// What a leading XML declaration says.
struct Declaration {
  // Its bytes, from "<?xml" to "?>".
  std::string_view text;
  // The encoding it names; empty when it names none.
  std::string encoding;
};

bool EqualsAsciiIgnoreCase(std::string_view a, std::string_view b) {
  // Classic algorithms throughout: the range objects of std::ranges would keep a
  // library that uses them from ever being unloaded.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Reads the pieces of an XML declaration in order. Kept to plain comparisons: a
// regular expression engine in a service library would keep the library from ever
// being unloaded.
class DeclarationReader {
 public:
  explicit DeclarationReader(std::string_view text) : text(text) {}

  bool SkipSpace() {
    std::size_t start = at;
    while (at < text.size() &&
           std::string_view(" \t\r\n").find(text[at]) != std::string_view::npos) {
      ++at;
    }
    return at > start;
  }
  bool Take(std::string_view literal) {
    if (!text.substr(at).starts_with(literal)) return false;
    at += literal.size();
    return true;
  }
  // The quoted value after a name and its "=", quotes removed; none when malformed.
  std::optional<std::string_view> Value() {
    SkipSpace();
    if (!Take("=")) return std::nullopt;
    SkipSpace();
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return std::nullopt;
    std::size_t end = text.find(text[at], at + 1);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view value = text.substr(at + 1, end - at - 1);
    at = end + 1;
    return value;
  }
  std::string_view Read() const { return text.substr(0, at); }

 private:
  std::string_view text;
  std::size_t at = 0;
};

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// "1." and digits.
bool IsVersion(std::string_view value) {
  return value.size() > 2 && value.starts_with("1.") &&
         std::all_of(value.begin() + 2, value.end(), IsAsciiDigit);
}

// A letter, then letters, digits, ".", "_" and "-": never a conversion option such as
// "//IGNORE".
bool IsEncodingName(std::string_view value) {
  return !value.empty() && IsAsciiLetter(value[0]) &&
         std::all_of(value.begin(), value.end(), [](char c) {
           return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '.' || c == '_' || c == '-';
         });
}

// The declaration that starts the text, if one does; false when it starts with one
// that breaks the declaration's grammar.
bool ReadDeclaration(std::string_view text, std::optional<Declaration>& declaration) {
  constexpr std::string_view kStart = "<?xml";
  // "<?xml-stylesheet" is a processing instruction; "<?xml?>" a broken declaration.
  if (!text.starts_with(kStart) ||
      (text.size() > kStart.size() &&
       std::string_view(" \t\r\n?").find(text[kStart.size()]) == std::string_view::npos)) {
    return true;
  }
  DeclarationReader reader(text);
  reader.Take(kStart);
  if (!reader.SkipSpace() || !reader.Take("version")) return false;
  std::optional<std::string_view> version = reader.Value();
  if (!version || !IsVersion(*version)) return false;
  std::string encoding;
  bool spaced = reader.SkipSpace();
  if (spaced && reader.Take("encoding")) {
    std::optional<std::string_view> name = reader.Value();
    if (!name || !IsEncodingName(*name)) return false;
    encoding = *name;
    spaced = reader.SkipSpace();
  }
  if (spaced && reader.Take("standalone")) {
    std::optional<std::string_view> standalone = reader.Value();
    if (!standalone || (*standalone != "yes" && *standalone != "no")) return false;
    reader.SkipSpace();
  }
  if (!reader.Take("?>")) return false;
  declaration = Declaration{reader.Read(), std::move(encoding)};
  return true;
}

ByteOrderMark MarkOf(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return ByteOrderMark::Utf8;
  if (bytes.starts_with("\xFF\xFE")) return ByteOrderMark::Utf16Little;
  if (bytes.starts_with("\xFE\xFF")) return ByteOrderMark::Utf16Big;
  return ByteOrderMark::None;
}

std::optional<std::string> FromUtf16(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    auto first = static_cast<unsigned char>(bytes[2 * i]);
    auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  if (HasUnpairedSurrogate(units)) return std::nullopt;
  return ToUtf8(units);
}

// The bytes in the named encoding as UTF-8; none for an unknown encoding or a byte
// sequence that the encoding does not have.
std::optional<std::string> ConvertToUtf8(std::string_view bytes, const std::string& encoding) {
  UniqueIconv converter(iconv_open("UTF-8", encoding.c_str()));
  if (!converter) return std::nullopt;
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  std::size_t used = 0;
  // The last round, with no input, ends a shift state.
  bool flushing = false;
  while (true) {
    char* next = out.data() + used;
    std::size_t outLeft = out.size() - used;
    std::size_t result = flushing ? iconv(converter.Get(), nullptr, nullptr, &next, &outLeft)
                                  : iconv(converter.Get(), &in, &inLeft, &next, &outLeft);
    used = static_cast<std::size_t>(next - out.data());
    if (result == static_cast<std::size_t>(-1)) {
      if (errno != E2BIG) return std::nullopt;
      out.resize(out.size() * 2);
      continue;
    }
    if (flushing) break;
    flushing = true;
  }
  out.resize(used);
  return out;
}

}  // namespace

std::optional<std::string> DecodeXmlDocument(std::string_view bytes) {
  ByteOrderMark mark = MarkOf(bytes);
  std::optional<std::string> text;
  switch (mark) {
    case ByteOrderMark::Utf8:
      text = std::string(bytes.substr(3));
      break;
    case ByteOrderMark::Utf16Little:
    case ByteOrderMark::Utf16Big:
      text = FromUtf16(bytes.substr(2), mark == ByteOrderMark::Utf16Big);
      break;
    case ByteOrderMark::None:
      text = std::string(bytes);
      break;
  }
  if (!text) return std::nullopt;

  std::optional<Declaration> declaration;
  if (!ReadDeclaration(*text, declaration)) return std::nullopt;
  std::string declared = declaration ? declaration->encoding : std::string();
  auto names = [&](std::string_view encoding) { return EqualsAsciiIgnoreCase(declared, encoding); };
  switch (mark) {
    case ByteOrderMark::Utf8:
      if (!declared.empty() && !names("UTF-8")) return std::nullopt;
      break;
    case ByteOrderMark::Utf16Little:
      if (!declared.empty() && !names("UTF-16") && !names("UTF-16LE")) return std::nullopt;
      break;
    case ByteOrderMark::Utf16Big:
      if (!declared.empty() && !names("UTF-16") && !names("UTF-16BE")) return std::nullopt;
      break;
    case ByteOrderMark::None:
      if (!declared.empty() && !names("UTF-8")) {
        std::optional<std::string> converted = ConvertToUtf8(*text, declared);
        // The declaration was read as ASCII: an encoding in which it reads otherwise
        // (UTF-16 without its mark, say) is not the one the bytes are in.
        if (!converted || !converted->starts_with(declaration->text)) return std::nullopt;
        text = std::move(converted);
      }
      break;
  }
  if (!IsValidUtf8(*text)) return std::nullopt;
  return text;
}

}  // namespace corv
