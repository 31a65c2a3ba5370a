// RuleClients: the SMS transport's rule clients, as the phone finds them: a DWORD 1
// under HKEY_LOCAL_MACHINE\Software\Microsoft\Inbox\Svc\SMS\Rules for each class
// identifier, whose library is HKEY_CLASSES_ROOT\CLSID\{id}\InprocServer32 (a device
// path). A client is made through the library's class factory for every SMS;
// libraries stay loaded until the owner ends, unless they say they can be unloaded.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/ComPtr.h"
#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/SharedLibrary.h"
#include "platform/Mapi.h"

namespace corv::device {

class Device;

inline constexpr const char16_t* kSmsRulesKey = u"Software\\Microsoft\\Inbox\\Svc\\SMS\\Rules";

struct RuleClientId {
  CLSID clsid;
  // As the registry names it.
  std::u16string text;
};

class CORV_SYSTEM_API RuleClients {
 public:
  explicit RuleClients(Device& device);
  ~RuleClients();
  RuleClients(const RuleClients&) = delete;
  RuleClients& operator=(const RuleClients&) = delete;

  // The registered clients, in the registry's order; values that are not a DWORD 1
  // or not named by a class identifier are passed over.
  std::vector<RuleClientId> Registered();
  // A new client of the class, through its library's class factory.
  Result<ComPtr<IMailRuleClient>> Create(const RuleClientId& id);
  // Unloads the libraries whose DllCanUnloadNow allows it.
  void UnloadUnused();

 private:
  Result<void*> Library(const RuleClientId& id);

  Device& device;
  std::map<std::filesystem::path, SharedLibrary> libraries;
};

}  // namespace corv::device
