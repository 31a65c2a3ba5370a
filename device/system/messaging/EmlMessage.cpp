#include "device/system/messaging/EmlMessage.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "device/system/messaging/MimeLibrary.h"
#include "text/Utf.h"

namespace corv::device {
namespace {

// Fields up to this long are read with the lenient options, whose time grows with
// the square of a field's length; longer ones strictly, in one pass.
constexpr std::size_t kLenientFieldLimit = 8 * 1024;

GMimeParserOptions* FieldOptions(const char* raw) {
  return std::strlen(raw) <= kLenientFieldLimit ? MimeLenientOptions() : MimeReadOptions();
}

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

// The text with every base64 encoded word ("=?charset?B?...?=") written as the same
// bytes in a Q encoded word. The library joins adjacent words of one charset before
// it decodes them, so that a character split between two words comes whole; joined
// base64 stops at the padding of the first word, and the words after it were lost
// (the library's own writer pads the first of two words). Q words join soundly.
std::string WithQuotedWords(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t start = text.find("=?", at);
    if (start == std::string_view::npos) break;
    std::size_t charsetEnd = text.find('?', start + 2);
    bool base64 = charsetEnd != std::string_view::npos && charsetEnd + 2 < text.size() &&
                  (text[charsetEnd + 1] == 'B' || text[charsetEnd + 1] == 'b') &&
                  text[charsetEnd + 2] == '?';
    std::size_t payload = charsetEnd + 3;
    std::size_t end = base64 ? text.find("?=", payload) : std::string_view::npos;
    if (end == std::string_view::npos ||
        !std::all_of(text.begin() + payload, text.begin() + end, IsBase64Char)) {
      out.append(text.substr(at, start + 2 - at));
      at = start + 2;
      continue;
    }
    std::string encoded(text.substr(payload, end - payload));
    gsize length = 0;
    std::unique_ptr<guchar, decltype(&g_free)> bytes(g_base64_decode(encoded.c_str(), &length),
                                                     &g_free);
    out.append(text.substr(at, charsetEnd + 1 - at));
    out += "Q?";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (gsize i = 0; i < length; ++i) {
      out += '=';
      out += kHex[bytes.get()[i] >> 4];
      out += kHex[bytes.get()[i] & 0xF];
    }
    out += "?=";
    at = end + 2;
  }
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

// The value of a field as the message has it, folded and encoded; none when absent.
const char* RawField(GMimeObject* object, const char* name) {
  GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(object), name);
  return header != nullptr ? g_mime_header_get_raw_value(header) : nullptr;
}

std::u16string FieldText(GMimeObject* object, const char* name) {
  const char* raw = RawField(object, name);
  if (raw == nullptr) return {};
  std::string unfolded = WithQuotedWords(TakeString(g_mime_utils_header_unfold(raw)));
  return ToUtf16(TakeString(g_mime_utils_header_decode_text(FieldOptions(raw), unfolded.c_str())));
}

GObjectPtr<InternetAddressList> FieldAddresses(GMimeObject* object, const char* name) {
  const char* raw = RawField(object, name);
  if (raw == nullptr) return nullptr;
  return GObjectPtr<InternetAddressList>(
      internet_address_list_parse(FieldOptions(raw), WithQuotedWords(raw).c_str()));
}

std::u16string FromLibrary(const char* utf8) {
  return utf8 != nullptr ? ToUtf16(utf8) : std::u16string();
}

// The first mailbox of a list, looking into groups.
InternetAddressMailbox* FirstMailbox(InternetAddressList* list) {
  int count = list != nullptr ? internet_address_list_length(list) : 0;
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(address)) return INTERNET_ADDRESS_MAILBOX(address);
    if (INTERNET_ADDRESS_IS_GROUP(address)) {
      InternetAddressList* members =
          internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
      if (InternetAddressMailbox* found = FirstMailbox(members)) return found;
    }
  }
  return nullptr;
}

// Recipients as a list shows them; a group without members, as "undisclosed-recipients:;"
// or what the device sends for recipients without addresses, by its name.
std::u16string ShownTo(InternetAddressList* list) {
  if (internet_address_list_length(list) == 1) {
    InternetAddress* only = internet_address_list_get_address(list, 0);
    if (INTERNET_ADDRESS_IS_GROUP(only) &&
        internet_address_list_length(
            internet_address_group_get_members(INTERNET_ADDRESS_GROUP(only))) == 0) {
      return FromLibrary(internet_address_get_name(only));
    }
  }
  return ToUtf16(TakeString(internet_address_list_to_string(list, nullptr, FALSE)));
}

// The part that holds the message's text: the first text/plain part, in any depth
// of multiparts, that is not an attachment.
GMimeTextPart* FindTextPart(GMimeObject* object) {
  if (object == nullptr) return nullptr;
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
      if (GMimeTextPart* text = FindTextPart(g_mime_multipart_get_part(multipart, i))) return text;
    }
    return nullptr;
  }
  if (!GMIME_IS_TEXT_PART(object) || g_mime_part_is_attachment(GMIME_PART(object))) return nullptr;
  bool plain = g_mime_content_type_is_type(g_mime_object_get_content_type(object), "text", "plain");
  return plain ? GMIME_TEXT_PART(object) : nullptr;
}

// The text of a part: its content decoded from the transfer encoding, then from its
// charset when iconv knows it, else read as undeclared 8-bit text.
std::u16string TextOf(GMimeTextPart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
  if (content == nullptr) return {};
  GObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
  GObjectPtr<GMimeStream> filtered(g_mime_stream_filter_new(memory.get()));
  const char* charset = g_mime_text_part_get_charset(part);
  bool converted = false;
  if (charset != nullptr && g_ascii_strcasecmp(g_mime_charset_canon_name(charset), "utf-8") != 0 &&
      IconvKnows(charset)) {
    GObjectPtr<GMimeFilter> toUtf8(g_mime_filter_charset_new(charset, "UTF-8"));
    if (toUtf8) {
      g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), toUtf8.get());
      converted = true;
    }
  }
  if (g_mime_data_wrapper_write_to_stream(content, filtered.get()) < 0) return {};
  g_mime_stream_flush(filtered.get());
  std::string bytes = StreamBytes(memory.get());
  if (converted) return ToUtf16(bytes);
  return ToUtf16(
      TakeString(g_mime_utils_decode_8bit(MimeReadOptions(), bytes.data(), bytes.size())));
}

// The domain of the sender's address, which names the host in a new Message-ID.
std::string MessageIdDomain(std::string_view address) {
  std::size_t at = address.rfind('@');
  if (at == std::string_view::npos || at + 1 == address.size()) return "localhost";
  return std::string(address.substr(at + 1));
}

// The text with CRLF line ends, the canonical form of text in mail, ending in one;
// a transfer encoding then carries them as they are.
std::string CrlfLines(std::u16string_view text) {
  std::string utf8 = ToUtf8(text);
  std::string lines;
  lines.reserve(utf8.size() + utf8.size() / 40 + 2);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) lines += '\r';
    lines += utf8[i];
  }
  if (!lines.empty() && lines.back() != '\n') lines += "\r\n";
  return lines;
}

std::string WithoutSpaces(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c != ' ' && c != '\t') kept += c;
  }
  return kept;
}

void AddRecipients(GMimeMessage* message, std::u16string_view to) {
  std::string text = ToUtf8(to);
  if (text.empty()) return;
  GObjectPtr<InternetAddressList> parsed(
      internet_address_list_parse(MimeLenientOptions(), text.c_str()));
  // The addresses go as a list when the list says all that was typed; the library
  // reads as far as it can, which may be the first of some words only.
  std::string listed =
      parsed ? TakeString(internet_address_list_to_string(parsed.get(), nullptr, FALSE)) : "";
  if (!listed.empty() && WithoutSpaces(listed) == WithoutSpaces(text)) {
    internet_address_list_append(g_mime_message_get_to(message), parsed.get());
  } else {
    // A group of that name without members: the form mail has for recipients that
    // are named but not addressed.
    GObjectPtr<InternetAddress> group(internet_address_group_new(text.c_str()));
    internet_address_list_add(g_mime_message_get_to(message), group.get());
  }
}

}  // namespace

Result<MailContent> ParseEml(std::string_view bytes, bool headersOnly) {
  GMimeParserOptions* options = MimeReadOptions();
  GObjectPtr<GMimeStream> stream = MemoryStream(bytes);
  GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options));
  GMimeObject* object = message ? GMIME_OBJECT(message.get()) : nullptr;
  if (!object || g_mime_header_list_get_count(g_mime_object_get_header_list(object)) == 0) {
    return Error{"it has no header fields, so it is no mail message"};
  }
  MailContent mail;
  mail.subject = FieldText(object, "Subject");
  GObjectPtr<InternetAddressList> senders = FieldAddresses(object, "From");
  if (InternetAddressMailbox* from = FirstMailbox(senders.get())) {
    mail.senderName = FromLibrary(internet_address_get_name(INTERNET_ADDRESS(from)));
    mail.senderAddress = FromLibrary(internet_address_mailbox_get_addr(from));
  }
  if (mail.senderName.empty()) mail.senderName = mail.senderAddress;
  if (GObjectPtr<InternetAddressList> to = FieldAddresses(object, "To"))
    mail.to = ShownTo(to.get());
  // A To field that is no address list is shown as it stands.
  if (mail.to.empty()) mail.to = FieldText(object, "To");
  if (const char* date = g_mime_object_get_header(object, "Date")) {
    mail.dateUtcTicks = ParseMailDate(date);
  }
  if (const char* id = g_mime_message_get_message_id(message.get())) mail.messageId = id;
  if (!headersOnly) {
    if (GMimeTextPart* text = FindTextPart(g_mime_message_get_mime_part(message.get()))) {
      mail.body = TextOf(text);
    }
  }
  return mail;
}

std::string ComposeEml(const MailContent& mail, std::int64_t utcTicks) {
  StartMimeLibrary();
  GObjectPtr<GMimeMessage> message(g_mime_message_new(FALSE));
  GMimeObject* object = GMIME_OBJECT(message.get());
  std::string address = ToUtf8(mail.senderAddress);
  std::string name = mail.senderName != mail.senderAddress ? ToUtf8(mail.senderName) : "";
  GObjectPtr<InternetAddress> from(
      internet_address_mailbox_new(name.empty() ? nullptr : name.c_str(), address.c_str()));
  internet_address_list_add(g_mime_message_get_from(message.get()), from.get());
  AddRecipients(message.get(), mail.to);
  // The library picks the smallest charset that holds each text, which keeps its
  // encoded words within a line.
  g_mime_message_set_subject(message.get(), ToUtf8(mail.subject).c_str(), nullptr);
  g_mime_object_set_header(object, "Date", FormatMailDate(utcTicks).c_str(), nullptr);
  std::string id = TakeString(g_mime_utils_generate_message_id(MessageIdDomain(address).c_str()));
  g_mime_message_set_message_id(message.get(), id.c_str());
  g_mime_object_set_header(object, "MIME-Version", "1.0", nullptr);

  GObjectPtr<GMimeTextPart> text(g_mime_text_part_new_with_subtype("plain"));
  g_mime_text_part_set_text(text.get(), CrlfLines(mail.body).c_str());
  g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(text.get()));
  g_mime_object_encode(object, GMIME_ENCODING_CONSTRAINT_7BIT);

  std::unique_ptr<GMimeFormatOptions, decltype(&g_mime_format_options_free)> format(
      g_mime_format_options_new(), &g_mime_format_options_free);
  g_mime_format_options_set_newline_format(format.get(), GMIME_NEWLINE_FORMAT_DOS);
  GObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
  g_mime_object_write_to_stream(object, format.get(), memory.get());
  return StreamBytes(memory.get());
}

}  // namespace corv::device
