/*
 * Converts a GUID to its braced text and back through a sixteen-byte array in written order. Both
 * directions share kBytePositions, so text from GuidToText reads back as the same GUID. Writing
 * gives upper-case digits, while reading takes either case but insists on the braces, dashes and
 * exact length.
 */
#include "base/GuidText.h"

namespace corv {
namespace {

constexpr std::size_t kGuidLength = 38;
// Where the digits of each byte stand in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// in the order of the bytes as written.
constexpr std::size_t kBytePositions[16] = {1,  3,  5,  7,  10, 12, 15, 17,
                                            20, 22, 25, 27, 29, 31, 33, 35};
constexpr std::size_t kDashPositions[4] = {9, 14, 19, 24};

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The sixteen bytes of a GUID in the order they are written.
void WrittenBytes(const GUID& guid, BYTE (&bytes)[16]) {
  // High byte first, as the digits are read: 0x12345678 gives 12 34 56 78, whatever the machine's
  // byte order.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(guid.Data1 >> (24 - 8 * i));
  bytes[4] = static_cast<BYTE>(guid.Data2 >> 8);
  bytes[5] = static_cast<BYTE>(guid.Data2);
  bytes[6] = static_cast<BYTE>(guid.Data3 >> 8);
  bytes[7] = static_cast<BYTE>(guid.Data3);
  for (int i = 0; i < 8; ++i) bytes[8 + i] = guid.Data4[i];
}

}  // namespace

std::u16string GuidToText(const GUID& guid) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  // Only the X places are overwritten; the braces and dashes stay.
  std::u16string text = u"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  BYTE bytes[16];
  WrittenBytes(guid, bytes);
  for (std::size_t i = 0; i < 16; ++i) {
    text[kBytePositions[i]] = digits[bytes[i] >> 4];
    text[kBytePositions[i] + 1] = digits[bytes[i] & 0xF];
  }
  return text;
}

std::optional<GUID> GuidFromText(std::u16string_view text) {
  // The length test comes first: front() and back() need a non-empty view, and the fixed positions
  // below need all 38 characters.
  if (text.size() != kGuidLength || text.front() != u'{' || text.back() != u'}')
    return std::nullopt;
  for (std::size_t dash : kDashPositions) {
    if (text[dash] != u'-') return std::nullopt;
  }
  BYTE bytes[16];
  for (std::size_t i = 0; i < 16; ++i) {
    int high = HexValue(text[kBytePositions[i]]);
    int low = HexValue(text[kBytePositions[i] + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<BYTE>(high << 4 | low);
  }
  GUID guid;
  // Widened to DWORD, since a byte of 0x80 or more shifted by 24 would overflow int.
  guid.Data1 = DWORD{bytes[0]} << 24 | DWORD{bytes[1]} << 16 | DWORD{bytes[2]} << 8 | bytes[3];
  guid.Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

}  // namespace corv
