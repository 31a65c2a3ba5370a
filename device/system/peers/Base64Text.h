// Base64, which carries a picture's bytes in the text of an answer between the
// processes of a device.
#pragma once

#include <string>
#include <string_view>

namespace corv::device {

std::string EncodeBase64(std::string_view bytes);
// Characters outside the alphabet are passed over.
std::string DecodeBase64(std::string_view text);

}  // namespace corv::device
