// A mail message as any bytes, as the embedded server keeps it and the MIME library
// reads it. The server gives back each file's bytes whole and its first bytes as a
// headers-only download asks for them; the header read alone agrees with the header
// of the whole read; a message the device composes from what was read reads back
// the same. An account name of any text names a server folder inside the device's
// mail server folder, or none.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "FuzzCheck.h"
#include "FuzzDevice.h"
#include "FuzzText.h"
#include "device/system/messaging/EmlMessage.h"
#include "device/system/messaging/MailServer.h"

namespace corv {
namespace {

bool IsInside(const std::filesystem::path& folder, const std::filesystem::path& parent) {
  std::filesystem::path normal = folder.lexically_normal();
  std::filesystem::path relative = normal.lexically_relative(parent.lexically_normal());
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

bool SameHeader(const device::MailContent& a, const device::MailContent& b) {
  return a.subject == b.subject && a.senderName == b.senderName &&
         a.senderAddress == b.senderAddress && a.to == b.to && a.dateUtcTicks == b.dateUtcTicks &&
         a.messageId == b.messageId;
}

void CheckServerFolder(const std::u16string& account) {
  const device::DeviceRoot root = fuzz::TheDevice().temp.Root();
  device::MailServer server(root, account);
  if (server.Waiting()) FUZZ_CHECK(IsInside(server.Folder(), root.MailServerDir()));
}

}  // namespace
}  // namespace corv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv;
  FuzzedDataProvider input(data, size);
  CheckServerFolder(fuzz::ConsumeUtf16(input, 16));
  auto limit = input.ConsumeIntegral<std::uint16_t>();
  std::string eml = input.ConsumeRemainingBytesAsString();

  static const device::MailServer server(fuzz::TheDevice().temp.Root(), u"fuzz");
  auto name = server.Arrive(eml);
  FUZZ_CHECK(name);
  auto waitingSize = server.WaitingSize(*name);
  FUZZ_CHECK(waitingSize && *waitingSize == eml.size());
  auto start = server.ReadWaiting(*name, limit);
  FUZZ_CHECK(start && *start == eml.substr(0, limit));
  auto whole = server.ReadWaiting(*name, std::nullopt);
  FUZZ_CHECK(whole && *whole == eml);
  FUZZ_CHECK(server.Keep(*name));
  auto kept = server.ReadKept(*name);
  FUZZ_CHECK(kept && *kept == eml);
  std::filesystem::remove(server.Folder() / "cur" / *name);

  // A headers-only download reads the start of a file; it may end anywhere.
  (void)device::ParseEml(*start, true);
  auto full = device::ParseEml(eml, false);
  auto header = device::ParseEml(eml, true);
  FUZZ_CHECK(static_cast<bool>(full) == static_cast<bool>(header));
  if (!full) return 0;
  FUZZ_CHECK(SameHeader(*full, *header));
  FUZZ_CHECK(header->body.empty());

  // What the device composes of it carries its texts.
  constexpr std::int64_t kTicks = 133500000000000000;
  std::string composed = device::ComposeEml(*full, kTicks);
  auto again = device::ParseEml(composed, false);
  FUZZ_CHECK(again);
  // A subject that holds "=?" as text is written by the library as it stands, and the
  // lenient reader takes it for the start of an encoded word; such subjects are left
  // out here.
  if (full->subject.find(u"=?") == std::u16string::npos)
    FUZZ_CHECK(again->subject == full->subject);
  // A domain in its international form is mapped as IDNA maps it; an ASCII address
  // comes back as it was.
  bool ascii = std::all_of(full->senderAddress.begin(), full->senderAddress.end(),
                           [](char16_t unit) { return unit < 0x80; });
  if (ascii) FUZZ_CHECK(again->senderAddress == full->senderAddress);
  FUZZ_CHECK(again->dateUtcTicks == kTicks);
  return 0;
}
