/*
 * Prepares libcurl for mail sessions: one process-wide initialization, then TLS options set on
 * each handle.
 */
#include "device/system/messaging/CurlSetup.h"

#include <mutex>

namespace corv::device {

void InitializeCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void RequireServerTls(CURL* handle, const ServerUrl& server, const std::string& caFile) {
  if (!server.implicitTls) {
    // Without implicit TLS the session starts in plain text: TRY continues so if the upgrade
    // fails, ALL fails the transfer.
    curl_easy_setopt(
        handle, CURLOPT_USE_SSL,
        server.loopback ? static_cast<long>(CURLUSESSL_TRY) : static_cast<long>(CURLUSESSL_ALL));
  }
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
}

}  // namespace corv::device
