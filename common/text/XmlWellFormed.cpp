#include "text/XmlWellFormed.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <set>

#include "text/Utf.h"

namespace corv {
namespace {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsAllowedCodePoint(std::uint32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Every character of valid UTF-8 text is one XML 1.0 allows: no control character
// but tab, line feed and carriage return, and neither U+FFFE nor U+FFFF.
bool HasOnlyXmlChars(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 && !IsAllowedCodePoint(byte)) return false;
    if (byte == 0xEF && utf8.substr(i + 1, 2) == "\xBF\xBE") return false;
    if (byte == 0xEF && utf8.substr(i + 1, 2) == "\xBF\xBF") return false;
  }
  return true;
}

// The code point of a character reference's digits ("65" or "x41"); none when they
// are not all digits of their base. Read by hand: the standard library's number
// parsers would keep a library that uses them from ever being unloaded.
std::optional<std::uint32_t> CodePointOf(std::string_view digits) {
  bool hex = digits.starts_with('x');
  if (hex) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t cp = 0;
  for (char c : digits) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    cp = cp * (hex ? 16 : 10) + digit;
    if (cp > 0x10FFFF) return std::nullopt;
  }
  return cp;
}

// Every "&" of raw text or attribute value starts a predefined entity or a
// character reference to an allowed character.
bool HasOnlyKnownReferences(std::string_view raw) {
  static constexpr std::string_view kPredefined[] = {"amp", "lt", "gt", "quot", "apos"};
  for (std::size_t at = raw.find('&'); at != std::string_view::npos; at = raw.find('&', at + 1)) {
    std::size_t end = raw.find(';', at);
    if (end == std::string_view::npos) return false;
    std::string_view name = raw.substr(at + 1, end - at - 1);
    if (name.starts_with('#')) {
      std::optional<std::uint32_t> cp = CodePointOf(name.substr(1));
      if (!cp || !IsAllowedCodePoint(*cp)) return false;
    } else if (std::find(std::begin(kPredefined), std::end(kPredefined), name) ==
               std::end(kPredefined)) {
      return false;
    }
  }
  return true;
}

bool IsReservedTarget(const char* target) { return strcasecmp(target, "xml") == 0; }

// Checks each node below the root element.
class ContentCheck final : public pugi::xml_tree_walker {
 public:
  bool for_each(pugi::xml_node& node) override {
    switch (node.type()) {
      case pugi::node_element: {
        std::set<std::string_view> names;
        for (const pugi::xml_attribute& attribute : node.attributes()) {
          std::string_view value = attribute.value();
          if (!names.insert(attribute.name()).second || value.find('<') != std::string_view::npos ||
              !HasOnlyKnownReferences(value)) {
            return Refuse();
          }
        }
        return true;
      }
      case pugi::node_pcdata: {
        std::string_view text = node.value();
        bool allowed = text.find("]]>") == std::string_view::npos && HasOnlyKnownReferences(text);
        return allowed || Refuse();
      }
      case pugi::node_comment:
        return IsWellFormedComment(node.value()) || Refuse();
      case pugi::node_pi:
        return !IsReservedTarget(node.name()) || Refuse();
      case pugi::node_cdata:
        return true;
      default:
        // A declaration or document type inside an element.
        return Refuse();
    }
  }

  static bool IsWellFormedComment(std::string_view text) {
    return text.find("--") == std::string_view::npos && !text.ends_with('-');
  }

  bool wellFormed = true;

 private:
  bool Refuse() {
    wellFormed = false;
    return false;
  }
};

}  // namespace

bool IsXmlChar(char16_t unit) {
  return IsAllowedCodePoint(unit) || (unit >= 0xD800 && unit <= 0xDFFF);
}

bool IsWellFormedXml(std::string_view utf8) {
  if (!IsValidUtf8(utf8) || !HasOnlyXmlChars(utf8)) return false;
  // Parsed as it stands: references unresolved, line ends and attribute white space
  // unchanged, and what lies around the root element kept.
  constexpr unsigned kRawFlags = (pugi::parse_full | pugi::parse_fragment | pugi::parse_ws_pcdata) &
                                 ~(pugi::parse_escapes | pugi::parse_eol |
                                   pugi::parse_wconv_attribute | pugi::parse_wnorm_attribute);
  pugi::xml_document document;
  if (!document.load_buffer(utf8.data(), utf8.size(), kRawFlags, pugi::encoding_utf8)) return false;

  int roots = 0;
  int doctypes = 0;
  bool first = true;
  for (pugi::xml_node node : document.children()) {
    switch (node.type()) {
      case pugi::node_declaration:
        // Only at the very start of the document.
        if (!first || !utf8.starts_with("<?xml")) return false;
        break;
      case pugi::node_doctype:
        if (roots > 0 || ++doctypes > 1) return false;
        break;
      case pugi::node_element: {
        if (++roots > 1) return false;
        ContentCheck check;
        if (!check.for_each(node) || !node.traverse(check) || !check.wellFormed) return false;
        break;
      }
      case pugi::node_pcdata:
        for (char c : std::string_view(node.value())) {
          if (!IsWhiteSpace(c)) return false;
        }
        break;
      case pugi::node_comment:
        if (!ContentCheck::IsWellFormedComment(node.value())) return false;
        break;
      case pugi::node_pi:
        if (IsReservedTarget(node.name())) return false;
        break;
      default:
        return false;
    }
    first = false;
  }
  return roots == 1;
}

}  // namespace corv
