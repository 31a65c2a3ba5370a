// Corvane.xml as any bytes. A file that is read at all gives the same accounts to
// every selection (the selections only leave accounts out), and what it gives is
// written by the configuration program's writer into a file that reads back the same.
#include <filesystem>
#include <fstream>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzDevice.h"
#include "settings/SettingsFile.h"

namespace corv {
namespace {

constexpr const char16_t* kProgram = u"\\Program Files\\Corvane\\Corvane.exe";

std::filesystem::path SettingsHostFile() {
  static const std::filesystem::path file = [] {
    auto path = *fuzz::TheDevice().temp.Root().ToHostPath(u"\\Program Files\\Corvane\\Corvane.xml");
    std::filesystem::create_directories(path.parent_path());
    return path;
  }();
  return file;
}

bool SameAccount(const AccountSettings& a, const AccountSettings& b) {
  return a.name == b.name && a.autoreceive == b.autoreceive && a.autosend == b.autosend &&
         a.sender == b.sender && a.body == b.body;
}

std::vector<AccountSettings> Read(SettingsFile& file, AccountSelection selection,
                                  ReadResult& result) {
  std::vector<AccountSettings> accounts;
  result = file.ReadAccounts(selection, INFINITE,
                             [&](const AccountSettings& account) { accounts.push_back(account); });
  return accounts;
}

}  // namespace
}  // namespace corv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv;
  std::filesystem::path host = SettingsHostFile();
  std::ofstream(host, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  SettingsFile file(fuzz::TheDevice().device.GetPlatform(), kProgram);

  ReadResult result = ReadResult::Failed;
  std::vector<AccountSettings> all = Read(file, AccountSelection::All, result);
  FUZZ_CHECK(result != ReadResult::LockTimeout);
  if (result != ReadResult::Success) {
    FUZZ_CHECK(all.empty());
    return 0;
  }
  for (AccountSelection selection : {AccountSelection::AutoSend, AccountSelection::AutoReceive}) {
    ReadResult selected = ReadResult::Failed;
    std::vector<AccountSettings> some = Read(file, selection, selected);
    FUZZ_CHECK(selected == ReadResult::Success);
    std::vector<AccountSettings> expected;
    for (const AccountSettings& account : all) {
      if (selection == AccountSelection::AutoSend ? account.autosend : account.autoreceive) {
        expected.push_back(account);
      }
    }
    FUZZ_CHECK(some.size() == expected.size());
    for (std::size_t i = 0; i < some.size(); ++i) FUZZ_CHECK(SameAccount(some[i], expected[i]));
  }

  // What was read, written again, reads back as it was: the accounts that are
  // monitored and have a name (the writer writes no other).
  std::vector<AccountEntry> entries;
  std::vector<AccountSettings> kept;
  for (const AccountSettings& account : all) {
    if (!account.name || (!account.autoreceive && !account.autosend)) continue;
    int mode = (account.autoreceive ? 1 : 0) | (account.autosend ? 2 : 0);
    entries.push_back(AccountEntry{*account.name, account.sender, account.body,
                                   std::vector<std::uint8_t>{1}, static_cast<AccountMode>(mode)});
    kept.push_back(account);
  }
  file.WriteAccounts(entries);
  ReadResult reread = ReadResult::Failed;
  std::vector<AccountSettings> again = Read(file, AccountSelection::All, reread);
  FUZZ_CHECK(reread == ReadResult::Success);
  FUZZ_CHECK(again.size() == kept.size());
  for (std::size_t i = 0; i < again.size(); ++i) FUZZ_CHECK(SameAccount(again[i], kept[i]));
  return 0;
}
