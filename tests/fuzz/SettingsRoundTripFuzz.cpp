// Account texts of any UTF-16 code units, written by the configuration program's
// writer and read by the readers: every text comes back as it was written, but for
// what XML cannot carry (NULs, most control characters, U+FFFE, U+FFFF and unpaired
// surrogates), which the writer leaves out.
#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzDevice.h"
#include "FuzzText.h"
#include "settings/SettingsFile.h"
#include "text/XmlWellFormed.h"

namespace corv {
namespace {

constexpr const char16_t* kProgram = u"\\Program Files\\Corvane\\Corvane.exe";

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The reference: the text as XML can carry it, unit by unit.
std::u16string Carried(std::u16string_view text) {
  std::u16string carried;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (IsHigh(unit)) {
      if (i + 1 < text.size() && IsLow(text[i + 1])) {
        carried.push_back(unit);
        carried.push_back(text[++i]);
      }
      continue;
    }
    if (IsLow(unit) || !IsXmlChar(unit)) continue;
    carried.push_back(unit);
  }
  return carried;
}

std::optional<std::u16string> CarriedText(const std::optional<std::u16string>& text) {
  if (!text) return std::nullopt;
  return Carried(*text);
}

// Both texts' code units, for the report of a broken property.
bool SameText(const std::optional<std::u16string>& read,
              const std::optional<std::u16string>& expected) {
  if (read == expected) return true;
  for (const auto* text : {&read, &expected}) {
    std::fprintf(stderr, "%s:", text == &read ? "read" : "expected");
    if (!*text) std::fprintf(stderr, " none");
    for (char16_t unit : text->value_or(u"")) std::fprintf(stderr, " %04X", unsigned{unit});
    std::fprintf(stderr, "\n");
  }
  return false;
}

std::optional<std::u16string> MaybeText(FuzzedDataProvider& input) {
  if (!input.ConsumeBool()) return std::nullopt;
  return fuzz::ConsumeUtf16(input, 64);
}

}  // namespace
}  // namespace corv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv;
  static const bool folder = [] {
    std::filesystem::create_directories(
        *fuzz::TheDevice().temp.Root().ToHostPath(u"\\Program Files\\Corvane"));
    return true;
  }();
  (void)folder;
  FuzzedDataProvider input(data, size);
  std::vector<AccountEntry> entries;
  std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 4);
  for (std::size_t i = 0; i < count; ++i) {
    AccountEntry entry;
    entry.name = fuzz::ConsumeUtf16(input, 64);
    entry.sender = MaybeText(input);
    entry.body = MaybeText(input);
    if (input.ConsumeBool())
      entry.storeId = std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)};
    entry.mode = static_cast<AccountMode>(input.ConsumeIntegralInRange<int>(0, 3));
    entries.push_back(std::move(entry));
  }

  SettingsFile file(fuzz::TheDevice().device.GetPlatform(), kProgram);
  file.WriteAccounts(entries);
  std::vector<AccountSettings> read;
  ReadResult result =
      file.ReadAccounts(AccountSelection::All, INFINITE,
                        [&](const AccountSettings& account) { read.push_back(account); });
  FUZZ_CHECK(result == ReadResult::Success);
  std::size_t next = 0;
  for (const AccountEntry& entry : entries) {
    if (!entry.storeId || entry.mode == AccountMode::DoNotMonitor) continue;
    FUZZ_CHECK(next < read.size());
    const AccountSettings& account = read[next++];
    FUZZ_CHECK(SameText(account.name, Carried(entry.name)));
    FUZZ_CHECK(SameText(account.sender, CarriedText(entry.sender)));
    FUZZ_CHECK(SameText(account.body, CarriedText(entry.body)));
    FUZZ_CHECK(account.autoreceive == ReceivesAutomatically(entry.mode));
    FUZZ_CHECK(account.autosend == SendsAutomatically(entry.mode));
  }
  FUZZ_CHECK(next == read.size());
  return 0;
}
