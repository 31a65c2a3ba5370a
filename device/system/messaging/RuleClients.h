// RuleClients: the SMS transport's rule clients, as the phone finds them: a DWORD 1
// under HKEY_LOCAL_MACHINE\Software\Microsoft\Inbox\Svc\SMS\Rules for each class
// identifier, whose library is HKEY_CLASSES_ROOT\CLSID\{id}\InprocServer32 (a device
// path). A client is made through the library's class factory for every SMS;
// libraries stay loaded until the owner ends, or until they have said for a grace
// period that they can be unloaded.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/ComPtr.h"
#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/process/SharedLibrary.h"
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
  using Clock = std::chrono::steady_clock;
  // Unloads the libraries whose DllCanUnloadNow has allowed it, without a client
  // made since, for the grace period up to now.
  void UnloadUnused(Clock::time_point now, Clock::duration grace);
  std::size_t LoadedCount() const { return libraries.size(); }

 private:
  struct Loaded {
    SharedLibrary library;
    // Since when DllCanUnloadNow has allowed the unload, as far as it was asked.
    std::optional<Clock::time_point> unusedSince;
  };
  Result<void*> Library(const RuleClientId& id);

  Device& device;
  std::map<std::filesystem::path, Loaded> libraries;
};

}  // namespace corv::device
