#include "device/system/messaging/MimeLibrary.h"

#include <iconv.h>

#include <mutex>

namespace corv::device {
namespace {

GMimeParserOptions* MakeReadOptions(GMimeRfcComplianceMode words) {
  GMimeParserOptions* made = g_mime_parser_options_new();
  const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
  g_mime_parser_options_set_fallback_charsets(made, fallback);
  g_mime_parser_options_set_rfc2047_compliance_mode(made, words);
  return made;
}

}  // namespace

void StartMimeLibrary() {
  // g_mime_init is not safe to call from two threads at once, nor twice.
  static std::once_flag started;
  std::call_once(started, [] { g_mime_init(); });
}

GMimeParserOptions* MimeReadOptions() {
  StartMimeLibrary();
  // Only read once made, so threads share them; kept, like the library, to the end.
  static GMimeParserOptions* const options = MakeReadOptions(GMIME_RFC_COMPLIANCE_STRICT);
  return options;
}

GMimeParserOptions* MimeLenientOptions() {
  StartMimeLibrary();
  static GMimeParserOptions* const options = MakeReadOptions(GMIME_RFC_COMPLIANCE_LOOSE);
  return options;
}

bool IconvKnows(const char* charset) {
  // The library's own iconv_open gives a converter even for a charset iconv does not
  // know.
  iconv_t converter = iconv_open("UTF-8", g_mime_charset_iconv_name(charset));
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(converter);
  return true;
}

std::string TakeString(char* text) {
  std::unique_ptr<char, decltype(&g_free)> owned(text, &g_free);
  return owned ? std::string(owned.get()) : std::string();
}

GObjectPtr<GMimeStream> MemoryStream(std::string_view bytes) {
  StartMimeLibrary();
  return GObjectPtr<GMimeStream>(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
}

std::string StreamBytes(GMimeStream* memory) {
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
  if (bytes == nullptr || bytes->len == 0) return {};
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

}  // namespace corv::device
