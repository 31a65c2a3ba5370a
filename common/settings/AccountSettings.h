// One e-mail account's settings: as a reader of the settings file sees them
// (AccountSettings), and as the configuration program holds them while they are
// edited (AccountEntry). A text that is absent (none) differs from an empty one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corv {

// autoreceive is bit 0, autosend bit 1.
enum class AccountMode : int {
  DoNotMonitor = 0,
  AutoReceive = 1,
  AutoSend = 2,
  AutoSendAndReceive = 3,
};

inline bool ReceivesAutomatically(AccountMode mode) { return (static_cast<int>(mode) & 1) != 0; }
inline bool SendsAutomatically(AccountMode mode) { return (static_cast<int>(mode) & 2) != 0; }

struct AccountSettings {
  std::optional<std::u16string> name;
  bool autoreceive = false;
  bool autosend = false;
  std::optional<std::u16string> sender;
  std::optional<std::u16string> body;
};

struct AccountEntry {
  // The display name of the account's message store; never empty.
  std::u16string name;
  std::optional<std::u16string> sender;
  std::optional<std::u16string> body;
  // A copy of the store's entry identifier while a store of this name exists.
  std::optional<std::vector<std::uint8_t>> storeId;
  AccountMode mode = AccountMode::DoNotMonitor;
};

}  // namespace corv
