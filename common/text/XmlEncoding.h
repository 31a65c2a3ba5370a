// The text of an XML document as its bytes declare it: a byte order mark (UTF-8,
// UTF-16 little or big endian) or, without one, the encoding named by the XML
// declaration, UTF-8 when it names none. A desktop editor's "Unicode" file and a
// declared single-byte code page read as the same text as the UTF-8 the writer makes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corv {

// The document as UTF-8 without a byte order mark, its declaration kept; none when
// its bytes are not in the encoding they declare, the mark and the declaration
// disagree, the declaration is malformed or its encoding is unknown.
std::optional<std::string> DecodeXmlDocument(std::string_view bytes);

}  // namespace corv
