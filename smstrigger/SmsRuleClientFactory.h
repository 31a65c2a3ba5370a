// SmsRuleClientFactory: the class factory of the SMS rule client. It lives from
// DllGetClassObject to its caller's last Release; every factory and every client
// counts in the library's count while it lives.
#pragma once

#include <atomic>
#include <string>

#include "platform/Com.h"
#include "platform/Platform.h"

namespace corv {

class SmsRuleClientFactory final : public IClassFactory {
 public:
  // Starts with one reference, the creator's.
  SmsRuleClientFactory(const Platform& platform, std::u16string libraryPath);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  ~SmsRuleClientFactory();

  const Platform& platform;
  std::u16string libraryPath;
  std::atomic<LONG> references{1};
};

// The export DllGetClassObject: a factory for the rule client's class only.
HRESULT GetRuleClientClassObject(const Platform& platform, std::u16string_view libraryPath,
                                 REFCLSID clsid, REFIID iid, void** object);

}  // namespace corv
