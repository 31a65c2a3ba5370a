// SmsRuleClient: the rule client the SMS transport shows every incoming SMS. It
// tests the SMS's sender and text against the filters of every auto-receive account
// of the settings file, syncs or defers each account that passes, and deletes the
// trigger SMS so that the user never sees it. It keeps nothing between calls; its
// reference count is the only state that threads share, changed by interlocked
// operations.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/Mapi.h"
#include "platform/Platform.h"
#include "settings/SettingsFile.h"

namespace corv {

// {538E6602-66F0-4596-9782-57D0DC1F698F}
inline constexpr CLSID CLSID_SmsRuleClient = {
    0x538E6602, 0x66F0, 0x4596, {0x97, 0x82, 0x57, 0xD0, 0xDC, 0x1F, 0x69, 0x8F}};

// Tests sender and text against the filters of every account of the settings file
// beside libraryPath whose autoreceive is on, and hands each account that passes to
// SyncOrDeferAccount while the file's lock is held. S_OK when at least one account was
// handed on, E_FAIL otherwise.
HRESULT TriggerMatchingAccounts(const Platform& platform, std::u16string_view libraryPath,
                                std::u16string_view sender, std::u16string_view text,
                                DWORD waitLimit = kSettingsFileWaitLimit);

class SmsRuleClient final : public IMailRuleClient {
 public:
  // Starts with no reference; the creator takes the first through QueryInterface.
  SmsRuleClient(const Platform& platform, std::u16string libraryPath);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Initialize(IMsgStore* store, MRCACCESS* access) override;
  // Always S_OK; the outcome is in *eventType and *handled.
  HRESULT ProcessMessage(IMsgStore* store, ULONG cbMessage, LPENTRYID message,
                         ULONG cbDestinationFolder, LPENTRYID destinationFolder, ULONG* eventType,
                         MRCHANDLED* handled) override;

 private:
  ~SmsRuleClient();
  // ProcessMessage's work, which may run out of memory; the out values are set only
  // once the SMS is deleted.
  void HandleSms(IMsgStore& store, ULONG cbMessage, LPENTRYID message, ULONG cbDestinationFolder,
                 LPENTRYID destinationFolder, ULONG& eventType, MRCHANDLED& handled);

  const Platform& platform;
  std::u16string libraryPath;
  std::atomic<LONG> references{0};
};

}  // namespace corv
