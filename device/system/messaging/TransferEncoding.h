// The content transfer encodings of mail: base64 and quoted-printable, and the
// 8-bit charsets a message may be written in. Decoding is lenient: what does not
// belong to the encoding is passed over (base64) or kept as it stands
// (quoted-printable), as mail readers do.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corv::device {

// The text lowered byte by byte, as names in mail are compared.
std::string Lower(std::string_view text);

std::string EncodeBase64(std::string_view bytes);
std::string DecodeBase64(std::string_view text);
// underscoreIsSpace for the "Q" encoding of header words.
std::string DecodeQuotedPrintable(std::string_view text, bool underscoreIsSpace = false);

// Text of bytes in a charset (UTF-8, US-ASCII, ISO-8859-1, Windows-1252, and their
// aliases, without regard to case); none for a charset not known here.
std::optional<std::u16string> DecodeCharset(std::string_view bytes, std::string_view charset);
// Text of bytes without a declared charset: UTF-8 when they are valid UTF-8, else
// Windows-1252.
std::u16string DecodeUndeclared(std::string_view bytes);

}  // namespace corv::device
