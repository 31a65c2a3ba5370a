/*
 * Both directions let GLib allocate the result, copy it into a string and free it with g_free.
 * Decoded bytes are copied by their count, so zero bytes among them survive.
 */
#include "device/system/peers/Base64Text.h"

#include <glib.h>

#include <memory>

namespace corv::device {

std::string EncodeBase64(std::string_view bytes) {
  std::unique_ptr<gchar, decltype(&g_free)> text(
      g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()), &g_free);
  return text.get();
}

std::string DecodeBase64(std::string_view text) {
  // g_base64_decode reads up to a terminating zero, which a view need not have.
  std::string zeroEnded(text);
  gsize size = 0;
  std::unique_ptr<guchar, decltype(&g_free)> bytes(g_base64_decode(zeroEnded.c_str(), &size),
                                                   &g_free);
  return std::string(reinterpret_cast<const char*>(bytes.get()), size);
}

}  // namespace corv::device
