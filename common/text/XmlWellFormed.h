// What makes a document well-formed XML 1.0 beyond what pugixml checks while it
// parses. pugixml is lenient by design: it keeps a second root element, drops text
// after the root, leaves a bare "&" or an unknown entity as it stands and takes a
// duplicate attribute or a "<" in an attribute value. A strict parser refuses each of
// these, and so does a reader that asks IsWellFormedXml first.
#pragma once

#include <string_view>

namespace corv {

// Whether the UTF-8 document is well-formed: one root element with nothing but white
// space, comments and processing instructions around it, a declaration and a
// document type only before it; characters that XML 1.0 allows; every reference one
// of the five predefined entities or a character reference to an allowed character;
// attributes unique in their element and without "<"; no "]]>" in text and no "--"
// in a comment. Entities declared in a document type are not known: a reference to
// one makes the document refused.
bool IsWellFormedXml(std::string_view utf8);

// Whether XML 1.0 can carry the UTF-16 code unit as a character (a surrogate counts:
// it is part of a pair).
bool IsXmlChar(char16_t unit);

}  // namespace corv
