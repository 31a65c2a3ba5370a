// MainDialog's account page: the account list built from the settings file and the
// device's message stores, the mode list, and the filters held per account while the
// user moves between accounts.
#include "config/ConfigResources.h"
#include "config/MainDialog.h"
#include "config/ResourceText.h"
#include "messaging/MessageStores.h"
#include "messaging/MessagingLogon.h"
#include "platform/Locale.h"
#include "platform/MapiTypes.h"
#include "platform/WindowDialogs.h"
#include "platform/WindowManager.h"
#include "settings/SettingsFile.h"
#include "text/WideText.h"

namespace corv::config {
namespace {

// Bounds the strings FillLists adds, kFirstModeString 103 to 106, and the selections
// CommitAccountEdits accepts, 0 to 3. A further mode needs this count, its string and the
// AccountMode value changed together.
constexpr int kModeCount = 4;

// Stores that hold no e-mail account of the user's.
bool IsSkippedStore(std::u16string_view name) {
  // Letter case is ignored here, unlike in the pairing in PairWithStores.
  return EqualsIgnoreCase(name, kActiveSyncStoreName) || EqualsIgnoreCase(name, u".Default") ||
         IsTextMessageStore(name);
}

}  // namespace

// The order matters. PairWithStores looks for the file's entries by name and adds one only where
// none matches, and FillLists stores indexes into accountEntries in the list items, so entries
// must not be moved or erased afterwards.
void MainDialog::LoadAccountEntries() {
  ReadFileAccounts();
  PairWithStores();
  FillLists();
}

void MainDialog::ReadFileAccounts() {
  SettingsFile file(platform, programPath);
  // A file that cannot be read adds nothing.
  file.ReadAccounts(AccountSelection::All, INFINITE, [this](const AccountSettings& account) {
    // Stores are paired by name, so an account without one could not be matched.
    if (!account.name || account.name->empty()) return;
    AccountEntry entry;
    entry.name = *account.name;
    entry.sender = account.sender;
    entry.body = account.body;
    // The two flags become bits: receive is 1, send is 2. An account that only sends gets 2, the
    // position of "Auto Send" in the mode list; both flags give 3.
    entry.mode =
        static_cast<AccountMode>((account.autoreceive ? 1 : 0) + (account.autosend ? 2 : 0));
    accountEntries.push_back(std::move(entry));
  });
}

// Gives entries their storeId, which FillLists requires before it lists an account. After a failed
// logon the entries stay as the file gave them, without a store.
void MainDialog::PairWithStores() {
  MessagingLogon messaging(*platform.messaging);
  if (FAILED(messaging.Logon())) return;
  // A store table that cannot be read pairs nothing.
  ForEachMessageStore(
      *platform.messaging, *messaging.Session(), [this](const MessageStoreRow& row) {
        const SBinary* id = row.entryId;
        std::u16string_view displayName = row.displayName;
        if (id == nullptr || displayName.empty() || IsSkippedStore(displayName)) return;
        // Copies the cb bytes at lpb, so the entry owns its identifier and does not depend on the
        // row.
        std::vector<std::uint8_t> storeId(id->lpb, id->lpb + id->cb);
        // Paired by the locale's comparison without flags: letter case counts.
        AccountEntry* paired = nullptr;
        for (AccountEntry& entry : accountEntries) {
          // The length -1 makes the call measure both strings up to their terminating null, so
          // displayName must be null-terminated.
          if (platform.locale->CompareStringW(LOCALE_USER_DEFAULT, 0, entry.name.c_str(), -1,
                                              displayName.data(), -1) == CSTR_EQUAL) {
            paired = &entry;
            break;
          }
        }
        if (paired != nullptr) {
          paired->storeId = std::move(storeId);
        } else {
          // A store the file does not know becomes an entry with just its name and identifier.
          AccountEntry entry;
          entry.name = std::u16string(displayName);
          entry.storeId = std::move(storeId);
          accountEntries.push_back(std::move(entry));
        }
      });
}

// The account list is sorted, so an item's position says nothing about its entry; the index
// travels as item data. The mode list is unsorted, and there the position itself is the mode.
void MainDialog::FillLists() {
  DialogManager& dialogs = *platform.dialogs;
  auto add = [&](int list, const std::u16string& text) {
    return dialogs.SendDlgItemMessageW(window, list, LB_ADDSTRING, 0,
                                       reinterpret_cast<LPARAM>(text.c_str()));
  };
  if (accountEntries.empty()) {
    std::u16string placeholder =
        LoadResourceString(*platform.resources, resources, kNoAccountString).value_or(u"");
    LRESULT item = add(kAccountList, placeholder);
    if (item != LB_ERR) {
      // The data -1 makes EntryOfItem give none for the placeholder, so no fields are stored or
      // shown for it.
      dialogs.SendDlgItemMessageW(window, kAccountList, LB_SETITEMDATA, static_cast<WPARAM>(item),
                                  -1);
    }
  }
  // Accounts of the file whose store is gone are not listed.
  for (std::size_t index = 0; index < accountEntries.size(); ++index) {
    if (!accountEntries[index].storeId) continue;
    LRESULT item = add(kAccountList, accountEntries[index].name);
    if (item == LB_ERR) continue;
    // With "Work" as entry 0 and "Home" as entry 1, "Home" sorts to item 0 but carries 1.
    dialogs.SendDlgItemMessageW(window, kAccountList, LB_SETITEMDATA, static_cast<WPARAM>(item),
                                static_cast<LPARAM>(index));
  }
  for (int mode = 0; mode < kModeCount; ++mode) {
    add(kModeList,
        LoadResourceString(*platform.resources, resources, kFirstModeString + mode).value_or(u""));
  }
}

// Setting the selection by message sends no LBN_SELCHANGE, so the commit is called directly.
// shownAccount is still -1 then, so nothing is stored and the first account is just shown.
void MainDialog::ShowFirstAccount() {
  platform.dialogs->SendDlgItemMessageW(window, kAccountList, LB_SETCURSEL, 0, 0);
  CommitAccountEdits();
}

std::optional<std::size_t> MainDialog::EntryOfItem(LRESULT item) {
  if (item < 0) return std::nullopt;
  LRESULT data = platform.dialogs->SendDlgItemMessageW(window, kAccountList, LB_GETITEMDATA,
                                                       static_cast<WPARAM>(item), 0);
  // A negative value is either the placeholder's -1 or LB_ERR.
  if (data < 0 || static_cast<std::size_t>(data) >= accountEntries.size()) return std::nullopt;
  return static_cast<std::size_t>(data);
}

std::optional<std::u16string> MainDialog::FieldText(int field) {
  HWND control = platform.dialogs->GetDlgItem(window, field);
  int length = platform.windows->GetWindowTextLengthW(control);
  if (length <= 0) return std::nullopt;
  // The length leaves out the terminating null, which GetWindowTextW also writes: "abc" needs 4
  // characters, and the resize cuts the text back to 3.
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  int read = platform.windows->GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(read, 0)));
  return text;
}

// When LBN_SELCHANGE arrives the list has already moved on, so shownAccount is what still tells
// whose text the fields hold. That text must be stored before the fields are cleared.
void MainDialog::CommitAccountEdits() {
  DialogManager& dialogs = *platform.dialogs;
  if (std::optional<std::size_t> shown = EntryOfItem(shownAccount)) {
    AccountEntry& entry = accountEntries[*shown];
    entry.sender = FieldText(kSenderField);
    entry.body = FieldText(kBodyField);
    LRESULT mode = dialogs.SendDlgItemMessageW(window, kModeList, LB_GETCURSEL, 0, 0);
    // With no mode selected the message gives LB_ERR, and the entry keeps its mode.
    if (mode >= 0 && mode < kModeCount) entry.mode = static_cast<AccountMode>(mode);
  }
  // Clearing first leaves the page blank when the new selection has no entry.
  dialogs.SetDlgItemTextW(window, kSenderField, u"");
  dialogs.SetDlgItemTextW(window, kBodyField, u"");
  dialogs.SendDlgItemMessageW(window, kModeList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);

  shownAccount = dialogs.SendDlgItemMessageW(window, kAccountList, LB_GETCURSEL, 0, 0);
  if (std::optional<std::size_t> next = EntryOfItem(shownAccount)) {
    const AccountEntry& entry = accountEntries[*next];
    dialogs.SetDlgItemTextW(window, kSenderField, entry.sender.value_or(u"").c_str());
    dialogs.SetDlgItemTextW(window, kBodyField, entry.body.value_or(u"").c_str());
    dialogs.SendDlgItemMessageW(window, kModeList, LB_SETCURSEL, static_cast<WPARAM>(entry.mode),
                                0);
  }
  PrefillSenderFilter();
}

// The "@" is ordinary field text, so the next commit stores it as the sender filter even if the
// user typed nothing.
void MainDialog::PrefillSenderFilter() {
  // Only an account that is shown, never the placeholder or an empty list.
  if (!EntryOfItem(shownAccount)) return;
  if (FieldText(kSenderField) || FieldText(kBodyField)) return;
  platform.dialogs->SetDlgItemTextW(window, kSenderField, u"@");
}

void MainDialog::SaveAccountSettings() {
  // Without a selection, the commit stores the shown fields and then shows no account.
  // shownAccount ends at -1, so a further commit stores nothing.
  platform.dialogs->SendDlgItemMessageW(window, kAccountList, LB_SETCURSEL, static_cast<WPARAM>(-1),
                                        0);
  CommitAccountEdits();
  SettingsFile(platform, programPath).WriteAccounts(accountEntries);
}

}  // namespace corv::config
