#include "device/system/messaging/MimeLibrary.h"

#include <mutex>

namespace corv::device {

void StartMimeLibrary() {
  // g_mime_init is not safe to call from two threads at once, nor twice.
  static std::once_flag started;
  std::call_once(started, [] { g_mime_init(); });
}

GMimeParserOptions* MimeReadOptions() {
  StartMimeLibrary();
  // Only read once made, so threads share them; kept, like the library, to the end.
  static GMimeParserOptions* const options = [] {
    GMimeParserOptions* made = g_mime_parser_options_new();
    const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(made, fallback);
    return made;
  }();
  return options;
}

std::string TakeString(char* text) {
  GString8 owned(text);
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
