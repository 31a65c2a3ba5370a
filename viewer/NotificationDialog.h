// NotificationDialog: the viewer's one dialog. It shows the newest pending new-mail
// notification (account, delivery time, sender, subject), follows the notification
// database through its change messages, and dismisses one or all notifications or
// opens the message's folder in Messaging. Everything runs on the viewer's one GUI
// thread; the store's lock is held only around each short sequence, never while the
// user decides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dialog/DialogBase.h"
#include "messaging/MessagingLogon.h"
#include "store/NotificationStore.h"

namespace corv::viewer {

// The viewer's timer, which keeps the soft-key bar above the start-up screens.
inline constexpr UINT_PTR kAboveStartupTimer = 3322;
inline constexpr UINT kAboveStartupPeriod = 8000;

class NotificationDialog final : public DialogBase {
 public:
  NotificationDialog(const Platform& platform, HINSTANCE resources);
  ~NotificationDialog() override;

  BOOL ProcessDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                            LRESULT& result, DWORD mapId) override;

  // The menu now on the soft-key bar; 0 before the first.

 private:
  void StartUp();
  // Mounts the volume and opens the database with this dialog as its change window.
  void OpenStore();
  // With no notification shown, opens the store again if it is not usable and shows
  // the newest record; closes the viewer when there is still none.
  void LookAgainIfNothingShown();
  void SelectMenu(WORD menu);
  void SetAboveStartup(bool on);
  bool IsStoreUsable() const;
  bool LoadCurrentNotification();
  void DisplayNotification();
  void IgnoreOne();
  void IgnoreAll();
  void OpenInMessaging();
  void DatabaseChanged(CENOTIFICATION* notification);
  void Close();
  // The notified message, opened through the logon; null when it cannot be.
  ComPtr<IMAPIProp> OpenMessage();

  MessagingLogon messaging;
  std::optional<std::u16string> accountName;
  std::optional<std::vector<std::uint8_t>> entryId;
  NotificationStore store;
  CEOID currentRecord = 0;
  WORD currentMenu = 0;
};

}  // namespace corv::viewer
