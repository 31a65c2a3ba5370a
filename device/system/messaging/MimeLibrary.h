// The device's hold on GMime, the MIME library that reads and writes its mail: the
// library started once per process, the parser options every message is read
// with, and owners for what the library hands out. Only the messaging files
// include this; nothing of GMime shows in an exported header.
#pragma once

#include <gmime/gmime.h>

#include <memory>
#include <string>
#include <string_view>

namespace corv::device {

// Starts the library on first use, from any thread; the library stays up for the
// life of the process, since another thread may be reading a message when it ends.
void StartMimeLibrary();

// The options every message is read with: RFC 2047 words and 8-bit text in any
// charset iconv knows, and undeclared 8-bit text read as UTF-8 when it is UTF-8,
// else as Windows-1252. Words must stand apart as RFC 2047 has them, which reads a
// field in one pass. Starts the library; the options live as long as it.
GMimeParserOptions* MimeReadOptions();
// The same, but also reading words that some mailers glue to text or put in quotes;
// the library then rescans the rest of a field from each "=?", so this is only for
// short fields.
GMimeParserOptions* MimeLenientOptions();

// True when iconv converts from the charset (by any name the library knows for it).
bool IconvKnows(const char* charset);

// Gives up a reference to one of the library's objects.
struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// The bytes of a string the library allocated, none when it gave none; frees it.
std::string TakeString(char* text);

// A stream over a copy of the bytes.
GObjectPtr<GMimeStream> MemoryStream(std::string_view bytes);
// What was written to a memory stream.
std::string StreamBytes(GMimeStream* memory);

}  // namespace corv::device
