// MainDialog: "Corvane Account Setup", the program's whole user interface. It shows
// one e-mail account at a time (account and mode spinners, the SMS sender and body
// filters), a status picture while the system is not stopped, and the soft keys
// "Start" and "Menu" (About, Options, User guide, Stop & Exit).
//
// The accounts are those of the settings file paired with the device's message
// stores, held in accountEntries while the user edits them; a shown account's edits
// reach its entry when the user moves to another account, and reach the settings
// file only on Start or a confirmed Stop & Exit. Back ends the program without
// saving. Runs on the program's one GUI thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dialog/DialogBase.h"
#include "settings/AccountSettings.h"

namespace corv::config {

class MainDialog final : public DialogBase {
 public:
  // programPath is the device path of the program file, beside which the settings
  // file, the licence and the user guide are.
  MainDialog(const Platform& platform, HINSTANCE resources, std::u16string programPath);

  BOOL ProcessDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                            LRESULT& result, DWORD mapId) override;

  const std::vector<AccountEntry>& AccountEntries() const { return accountEntries; }

 private:
  void Initialise();
  // Keeps the status picture in the work area's bottom-right corner; gives whether
  // the message is handled (it is not while the picture exists, so that the layout
  // runs too).
  BOOL PlaceStatusPicture();
  void OpenAbout();
  void OpenOptions();
  void OpenUserGuide();

  // The account page (AccountSetup.cpp).
  // The accounts of the settings file, then the device's stores that are new to it,
  // and both lists filled; the first account is shown by ShowFirstAccount.
  void LoadAccountEntries();
  void ReadFileAccounts();
  void PairWithStores();
  void FillLists();
  void ShowFirstAccount();
  // Stores the shown account's fields into its entry, then shows the account now
  // selected in the account list.
  void CommitAccountEdits();
  // Puts "@" into the sender filter of a shown account whose filters are both empty.
  void PrefillSenderFilter();
  // Commits the shown account and writes the settings file.
  void SaveAccountSettings();
  // The entry an account list item stands for; none for the placeholder or no item.
  std::optional<std::size_t> EntryOfItem(LRESULT item);
  // A filter field's text; none when it is empty.
  std::optional<std::u16string> FieldText(int field);

  // Start and Stop & Exit (ServiceCommands.cpp).
  void StartCommand();
  void StopAndExitCommand();
  // Stops the background service if it runs; returns once it is gone.
  void StopRunningService();

  std::u16string programPath;
  std::vector<AccountEntry> accountEntries;
  // The account list item whose account the fields show; -1 when none.
  LRESULT shownAccount = -1;
};

}  // namespace corv::config
