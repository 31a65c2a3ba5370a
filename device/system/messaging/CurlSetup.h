// What every libcurl session with a mail server starts with: the library's global
// state, and the one rule for TLS, so that the device's mail and the announcer speak
// to a server alike.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "device/system/Export.h"
#include "device/system/messaging/MailServerUrl.h"

namespace corv::device {

// The owner of a libcurl session.
struct CurlEasyCloser {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCloser>;

// libcurl's global state, made once per process before the first handle.
CORV_SYSTEM_API void InitializeCurl();

// TLS from the start or by STARTTLS, plain text only on loopback; the server's
// certificate and name are checked, against caFile when one is given.
CORV_SYSTEM_API void RequireServerTls(CURL* handle, const ServerUrl& server,
                                      const std::string& caFile);

}  // namespace corv::device
