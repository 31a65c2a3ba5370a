#include "smstrigger/SmsRuleClient.h"

#include <new>

#include "base/ComPtr.h"
#include "messaging/PropertyReads.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "smstrigger/FilterMatch.h"
#include "smstrigger/LibraryCount.h"
#include "smstrigger/SyncOrDeferAccount.h"

namespace corv {

HRESULT TriggerMatchingAccounts(const Platform& platform, std::u16string_view libraryPath,
                                std::u16string_view sender, std::u16string_view text,
                                DWORD waitLimit) {
  HRESULT result = E_FAIL;
  SettingsFile file(platform, libraryPath);
  file.ReadAccounts(AccountSelection::AutoReceive, waitLimit, [&](const AccountSettings& account) {
    if (!AccountTakesSms(account, sender, text)) return;
    SyncOrDeferAccount(platform, libraryPath, *account.name);
    result = S_OK;
  });
  return result;
}

SmsRuleClient::SmsRuleClient(const Platform& platform, std::u16string libraryPath)
    : platform(platform), libraryPath(std::move(libraryPath)) {
  LibraryCount::Raise();
}

SmsRuleClient::~SmsRuleClient() { LibraryCount::Lower(); }

HRESULT SmsRuleClient::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_INVALIDARG;
  if (iid == IID_IUnknown || iid == IID_IMailRuleClient) {
    *object = static_cast<IMailRuleClient*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG SmsRuleClient::AddRef() { return static_cast<ULONG>(++references); }

ULONG SmsRuleClient::Release() {
  LONG left = --references;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT SmsRuleClient::Initialize(IMsgStore*, MRCACCESS* access) {
  if (access != nullptr) *access = MRC_ACCESS_WRITE;
  return S_OK;
}

HRESULT SmsRuleClient::ProcessMessage(IMsgStore* store, ULONG cbMessage, LPENTRYID message,
                                      ULONG cbDestinationFolder, LPENTRYID destinationFolder,
                                      ULONG* eventType, MRCHANDLED* handled) {
  if (handled != nullptr) *handled = MRC_NOT_HANDLED;
  if (store == nullptr || handled == nullptr || eventType == nullptr) return S_OK;
  try {
    HandleSms(*store, cbMessage, message, cbDestinationFolder, destinationFolder, *eventType,
              *handled);
  } catch (const std::bad_alloc&) {
    // Out of memory on the way: every owner has let go, and the SMS takes its normal
    // way, as after any failing step. The out values are set last, only once the SMS
    // is deleted, so they still say what became of it.
  }
  return S_OK;
}

void SmsRuleClient::HandleSms(IMsgStore& store, ULONG cbMessage, LPENTRYID message,
                              ULONG cbDestinationFolder, LPENTRYID destinationFolder,
                              ULONG& eventType, MRCHANDLED& handled) {
  SettingsRegistry settingsKey(*platform.registry);
  if (settingsKey.OpenSettingsKey() == ERROR_SUCCESS) {
    DWORD disable = 0;
    if (settingsKey.ReadDword(settings::kDisable, &disable) == ERROR_SUCCESS && disable != 0) {
      return;  // all activity is stopped; the SMS takes its normal way
    }
  }

  ComPtr<IUnknown> opened;
  if (FAILED(store.OpenEntry(cbMessage, message, nullptr, MAPI_BEST_ACCESS, nullptr,
                             opened.Receive()))) {
    return;
  }
  ComPtr<IMessage> sms;
  if (FAILED(opened.As(IID_IMessage, sms))) return;

  auto values =
      ReadProperties(*platform.messaging, *sms, {PR_SUBJECT_W, PR_SENDER_EMAIL_ADDRESS_W});
  if (!values) return;
  // A property that the SMS lacks comes back with an error type.
  const SPropValue& text = values.Get()[0];
  const SPropValue& sender = values.Get()[1];
  if (PROP_TYPE(text.ulPropTag) != PT_UNICODE || PROP_TYPE(sender.ulPropTag) != PT_UNICODE) {
    return;
  }
  if (TriggerMatchingAccounts(platform, libraryPath, sender.Value.lpszW, text.Value.lpszW) !=
      S_OK) {
    return;
  }

  ComPtr<IUnknown> openedFolder;
  ComPtr<IMAPIFolder> folder;
  if (FAILED(store.OpenEntry(cbDestinationFolder, destinationFolder, nullptr, MAPI_BEST_ACCESS,
                             nullptr, openedFolder.Receive())) ||
      FAILED(openedFolder.As(IID_IMAPIFolder, folder))) {
    return;  // the accounts were handed on; the SMS is delivered all the same
  }
  SBinary id{cbMessage, reinterpret_cast<LPBYTE>(message)};
  ENTRYLIST list{1, &id};
  // A partial completion of a list of one deleted nothing.
  if (folder->DeleteMessages(&list, 0, nullptr, 0) == S_OK) {
    eventType = fnevObjectDeleted;
    handled = MRC_HANDLED_DONTCONTINUE;
  }
}

}  // namespace corv
