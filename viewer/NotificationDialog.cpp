/*
 * Shows pending message notifications one at a time in a dialog, and lets the user dismiss one,
 * dismiss the rest or go to the message's folder. Start-up logs on to MAPI, opens the store and
 * starts a timer; later ticks and activations look again while nothing is shown.
 * LoadCurrentNotification copies one record into currentRecord, accountName and entryId, and
 * DisplayNotification fills the fields from these and from the message entryId opens, so it must
 * follow a load that returned true. Record reads and deletions run under NotificationStoreLock, in
 * blocks that end before the next load takes the lock itself.
 */
#include "viewer/NotificationDialog.h"

#include "dialog/SoftKeyBar.h"
#include "messaging/MessageStores.h"
#include "messaging/PropertyReads.h"
#include "platform/Clock.h"
#include "platform/Locale.h"
#include "platform/MapiTypes.h"
#include "platform/WindowDialogs.h"
#include "platform/WindowManager.h"
#include "platform/WindowShell.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "text/WideText.h"
#include "viewer/ViewerResources.h"

namespace corv::viewer {
namespace {

constexpr const char16_t* kActiveSyncKey = u"Software\\Microsoft\\Inbox\\Svc\\ActiveSync";
constexpr const char16_t* kFriendlyName = u"FriendlyName";

}  // namespace

NotificationDialog::NotificationDialog(const Platform& platform, HINSTANCE resources)
    : DialogBase(platform, resources), messaging(*platform.messaging), store(platform) {}

// Takes things down in the reverse order of their use: the database before the volume that holds
// it, then the mutex that guards both, and the MAPI session last.
NotificationDialog::~NotificationDialog() {
  store.CloseDatabase();
  if (store.IsVolumeValid()) store.UnmountVolume();
  store.CloseMutex();
  entryId.reset();
  accountName.reset();
  messaging.Logoff();
}

// Returns TRUE for a message handled here and FALSE to leave it to the default handling; result is
// the separate value the message itself answers with. Commands other than the four listed are left
// alone.
BOOL NotificationDialog::ProcessDialogMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam,
                                              LRESULT& result, DWORD) {
  result = 0;
  switch (message) {
    case WM_INITDIALOG:
      StartUp();
      result = TRUE;
      return TRUE;
    case WM_TIMER:
      // The bar is a window of its own, so it is raised separately. This stops once
      // OpenInMessaging has taken the style off, so that the bar does not come up over the
      // messaging program.
      if ((platform.windows->GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ABOVESTARTUP) != 0) {
        platform.windows->BringWindowToTop(platform.phoneShell->SHFindMenuBar(window));
      }
      LookAgainIfNothingShown();
      return TRUE;
    case WM_ACTIVATE:
      // A second start hands over to this one: the service may have recorded what
      // this viewer could not find when it started.
      if (LOWORD(wParam) == WA_ACTIVE) LookAgainIfNothingShown();
      return TRUE;
    case WM_DBNOTIFICATION:
      // The structure behind lParam is passed on together with the duty to free it, which
      // DatabaseChanged does.
      DatabaseChanged(reinterpret_cast<CENOTIFICATION*>(lParam));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kIgnoreCommand:
          IgnoreOne();
          return TRUE;
        case kIgnoreAllCommand:
          IgnoreAll();
          return TRUE;
        case kMessagingCommand:
          OpenInMessaging();
          return TRUE;
        case IDCANCEL:
          // Back: the notifications stay pending.
          Close();
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// The bar is made first, so the dialog has soft keys even if the store does not open. A failed
// load does not close the dialog here: the first timer tick or activation looks again, and closes
// it if there is still nothing. The style is set last because it must also reach a bar that
// loading may have replaced.
void NotificationDialog::StartUp() {
  SelectMenu(kOnePendingMenu);
  messaging.Logon();
  OpenStore();
  if (LoadCurrentNotification()) DisplayNotification();
  platform.queue->SetTimer(window, kAboveStartupTimer, kAboveStartupPeriod, nullptr);
  SetAboveStartup(true);
}

void NotificationDialog::OpenStore() {
  NotificationStoreLock lock(store);
  if (store.MountVolume()) store.OpenDatabase(window);
}

void NotificationDialog::LookAgainIfNothingShown() {
  // A nonzero record means a notification is on the screen, which a tick must not reload or close.
  if (currentRecord != 0) return;
  // Before the service's first record there is no database to open (and a damaged
  // volume may have been replaced since): the store is opened again.
  if (!IsStoreUsable()) OpenStore();
  if (!LoadCurrentNotification()) {
    Close();
    return;
  }
  DisplayNotification();
}

// Returns early for the same menu, so that repeated loads do not rebuild the bar. Otherwise the
// old bar is destroyed first, as SHFindMenuBar would find it beside the new one.
void NotificationDialog::SelectMenu(WORD menu) {
  if (menu == currentMenu) return;
  if (HWND bar = platform.phoneShell->SHFindMenuBar(window)) platform.windows->DestroyWindow(bar);
  CreateSoftKeyBar(platform, window, resources, menu);
  currentMenu = menu;
}

// Applies to the dialog and to its bar if there is one, and writes the style just when it changes.
// A bar made later starts without it, so the style has to be set again after the menu changes.
void NotificationDialog::SetAboveStartup(bool on) {
  for (HWND target : {window, platform.phoneShell->SHFindMenuBar(window)}) {
    if (target == nullptr) continue;
    LONG style = platform.windows->GetWindowLongW(target, GWL_EXSTYLE);
    LONG wanted = on ? (style | static_cast<LONG>(WS_EX_ABOVESTARTUP))
                     : (style & ~static_cast<LONG>(WS_EX_ABOVESTARTUP));
    if (wanted != style) platform.windows->SetWindowLongW(target, GWL_EXSTYLE, wanted);
  }
}

bool NotificationDialog::IsStoreUsable() const {
  // Only the database is asked: a failed mount leaves the invalid volume identifier,
  // with which the database does not open.
  return store.IsOpen();
}

bool NotificationDialog::LoadCurrentNotification() {
  // Leaves currentRecord and the copied values as they were, unlike a search that finds no
  // readable record, which sets currentRecord to 0.
  if (!IsStoreUsable()) return false;
  bool loaded = false;
  {
    NotificationStoreLock lock(store);
    // A record that cannot be read is passed over for the next older one; it stays
    // pending until "Ignore all" removes it.
    currentRecord = store.SeekFirst();
    while (currentRecord != 0 && !store.ReadCurrent()) currentRecord = store.SeekNext();
    if (currentRecord != 0) {
      // The values are copied into members because the read buffer is freed below. A missing
      // property clears its member, so nothing of the previous record remains.
      const CEPROPVAL* account = store.Property(kAccountNameTag);
      accountName =
          account != nullptr ? std::optional<std::u16string>(account->val.lpwstr) : std::nullopt;
      const CEPROPVAL* id = store.Property(kEntryIdTag);
      entryId = id != nullptr
                    ? std::optional<std::vector<std::uint8_t>>(
                          std::in_place, id->val.blob.lpb, id->val.blob.lpb + id->val.blob.dwCount)
                    : std::nullopt;
      loaded = true;
    }
    // The count comes from the store, so a record passed over as unreadable can still bring up the
    // menu with "Ignore all". With 2 records the larger menu is shown, with 1 or 0 the smaller.
    SelectMenu(store.CountRecords() > 1 ? kManyPendingMenu : kOnePendingMenu);
  }
  store.FreeReadBuffer();
  return loaded;
}

// Gives an empty pointer whenever the message cannot be had: no session, no or an empty
// identifier, or an entry that does not open, such as a message deleted since. Callers must test
// it.
ComPtr<IMAPIProp> NotificationDialog::OpenMessage() {
  ComPtr<IMAPIProp> message;
  IMAPISession* session = messaging.Session();
  if (session == nullptr || !entryId || entryId->empty()) return message;
  ComPtr<IUnknown> opened;
  ULONG type = 0;
  if (FAILED(session->OpenEntry(static_cast<ULONG>(entryId->size()),
                                reinterpret_cast<LPENTRYID>(entryId->data()), nullptr,
                                MAPI_BEST_ACCESS, &type, opened.Receive()))) {
    return message;
  }
  opened.As(IID_IMAPIProp, message);
  return message;
}

void NotificationDialog::DisplayNotification() {
  DialogManager& dialogs = *platform.dialogs;
  // A notification without one of its values must not show the previous one's.
  for (int field : {kAccountField, kTimeField, kSenderField, kSubjectField}) {
    dialogs.SetDlgItemTextW(window, field, u"");
  }
  if (accountName) dialogs.SetDlgItemTextW(window, kAccountField, accountName->c_str());
  if (accountName && IsActiveSyncAccount(platform.locale, accountName->c_str())) {
    SettingsRegistry key(*platform.registry);
    // For an ActiveSync account the name from the registry replaces the one just shown. If the key
    // or value is missing or empty, the account's own name stays.
    if (key.OpenKey(HKEY_LOCAL_MACHINE, kActiveSyncKey, KEY_READ) == ERROR_SUCCESS) {
      char16_t friendlyName[settings::kTextCapacity] = {};
      DWORD count = settings::kTextCapacity;
      key.ReadText(kFriendlyName, friendlyName, &count);
      if (friendlyName[0] != 0) dialogs.SetDlgItemTextW(window, kAccountField, friendlyName);
    }
  }

  ComPtr<IMAPIProp> message = OpenMessage();
  // The account name is already shown at this point, so a message that cannot be opened leaves
  // just the other fields blank.
  if (!message) return;
  auto values = ReadProperties(
      *platform.messaging, *message,
      {PR_SENDER_NAME_W, PR_SENDER_EMAIL_ADDRESS_W, PR_SUBJECT_W, PR_MESSAGE_DELIVERY_TIME});
  if (!values) return;
  // The values come back in the order of the tags asked for. MAPI marks one it could not read by
  // an error type in its tag, so the type is checked before the union is read.
  const SPropValue& name = values.Get()[0];
  const SPropValue& address = values.Get()[1];
  const SPropValue& subject = values.Get()[2];
  const SPropValue& delivered = values.Get()[3];

  // The address is preferred, and the name is used when the address is missing or empty. The field
  // stays blank if neither has text.
  std::u16string_view sender;
  if (PROP_TYPE(address.ulPropTag) == PT_UNICODE) sender = WideView(address.Value.lpszW);
  if (sender.empty() && PROP_TYPE(name.ulPropTag) == PT_UNICODE)
    sender = WideView(name.Value.lpszW);
  if (!sender.empty())
    dialogs.SetDlgItemTextW(window, kSenderField, std::u16string(sender).c_str());

  if (PROP_TYPE(subject.ulPropTag) == PT_UNICODE) {
    dialogs.SetDlgItemTextW(window, kSubjectField, subject.Value.lpszW);
  }

  if (PROP_TYPE(delivered.ulPropTag) == PT_SYSTIME) {
    FILETIME local;
    SYSTEMTIME fields;
    if (platform.clock->FileTimeToLocalFileTime(&delivered.Value.ft, &local) &&
        platform.clock->FileTimeToSystemTime(&local, &fields)) {
      char16_t text[260] = {};
      int date = platform.locale->GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &fields,
                                                 nullptr, text, 260);
      // The returned count includes the NUL. A date of 8 characters gives 9, so the space replaces
      // the NUL at index 8 and the time starts at 9 with 259 - 8 = 251 characters left. If the
      // date fails, the text begins with the space.
      std::size_t length = date > 0 ? static_cast<std::size_t>(date - 1) : 0;
      text[length] = u' ';
      platform.locale->GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &fields, nullptr,
                                      text + length + 1, static_cast<int>(259 - length));
      dialogs.SetDlgItemTextW(window, kTimeField, text);
    }
  }
}

// Deletes the record on the screen and moves on to the next one, closing when none is left. If the
// store is not usable, nothing is deleted and the load fails, which also closes the dialog.
void NotificationDialog::IgnoreOne() {
  if (IsStoreUsable()) {
    NotificationStoreLock lock(store);
    if (currentRecord != 0) store.DeleteRecord(currentRecord);
  }
  if (!LoadCurrentNotification()) {
    Close();
    return;
  }
  DisplayNotification();
}

void NotificationDialog::IgnoreAll() {
  if (IsStoreUsable()) {
    NotificationStoreLock lock(store);
    while ((currentRecord = store.SeekFirst()) != 0) store.DeleteRecord(currentRecord);
  }
  // A record can be there again only if the service added one in between.
  if (!LoadCurrentNotification()) {
    Close();
    return;
  }
  DisplayNotification();
}

// If the message or its folder cannot be had, it returns with the dialog and the records
// untouched. Notifications are removed only after the switch has been asked for.
void NotificationDialog::OpenInMessaging() {
  if (!entryId) return;
  ComPtr<IMAPIProp> message = OpenMessage();
  if (!message) return;
  auto values = ReadProperties(*platform.messaging, *message, {PR_PARENT_ENTRYID});
  if (!values || PROP_TYPE(values.Get()[0].ulPropTag) != PT_BINARY) return;
  const SBinary& folder = values.Get()[0].Value.bin;
  // Comes before the switch, since a dialog kept above other windows would cover the folder that
  // opens.
  SetAboveStartup(false);
  platform.messaging->MailSwitchToFolder(reinterpret_cast<LPENTRYID>(folder.lpb), folder.cb);
  // folder refers to memory that values owns, so values may be released only after the switch.
  // Both are let go before IgnoreAll, which can close the dialog.
  values.Reset();
  message.Reset();
  IgnoreAll();
}

void NotificationDialog::DatabaseChanged(CENOTIFICATION* notification) {
  // Just a created record causes a load, so the viewer's own deletions do not start another one.
  // The dialog stays open if nothing can be loaded.
  if (notification != nullptr && notification->uType == DB_CEOID_CREATED &&
      LoadCurrentNotification()) {
    DisplayNotification();
  }
  // Freed last, after its type has been read. The style is then set again for the bar that loading
  // may have replaced.
  if (notification != nullptr) store.FreeChangeMessage(notification);
  SetAboveStartup(true);
}

// The timer is stopped first, so that no further ticks are produced for a dialog that is ending.
void NotificationDialog::Close() {
  platform.queue->KillTimer(window, kAboveStartupTimer);
  platform.dialogs->EndDialog(window, IDCANCEL);
}

}  // namespace corv::viewer
