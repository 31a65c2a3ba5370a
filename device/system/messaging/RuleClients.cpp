/*
 * Finds the registered rule clients, loads their libraries and makes client objects. Create gets
 * the library through Library, which loads it or reuses the loaded one, and then asks its class
 * factory for a client. UnloadUnused drops libraries again; the two share the libraries map, where
 * unusedSince holds the start of the grace period.
 */
#include "device/system/messaging/RuleClients.h"

#include "base/GuidText.h"
#include "device/system/Device.h"
#include "device/system/registry/SqliteRegistry.h"
#include "settings/SettingsRegistry.h"
#include "text/TextBytes.h"
#include "text/Utf.h"

namespace corv::device {

RuleClients::RuleClients(Device& device) : device(device) {}

RuleClients::~RuleClients() = default;

std::vector<RuleClientId> RuleClients::Registered() {
  std::vector<RuleClientId> clients;
  SettingsRegistry key(device.Registry());
  if (key.OpenKey(HKEY_LOCAL_MACHINE, kSmsRulesKey, KEY_READ) != ERROR_SUCCESS) return clients;
  std::vector<SqliteRegistry::Value> values;
  if (device.Registry().EnumValues(key.Key(), values) != ERROR_SUCCESS) return clients;
  for (const auto& value : values) {
    DWORD enabled = 0;
    if (key.ReadDword(value.name.c_str(), &enabled) != ERROR_SUCCESS || enabled != 1) continue;
    // The registry's own spelling is kept beside the parsed identifier, because Library builds the
    // CLSID path from it.
    if (auto clsid = GuidFromText(value.name)) clients.push_back({*clsid, value.name});
  }
  return clients;
}

// The handle is borrowed from the libraries map: it holds until UnloadUnused erases the entry.
Result<void*> RuleClients::Library(const RuleClientId& id) {
  std::u16string path = u"CLSID\\" + id.text + u"\\InprocServer32";
  SettingsRegistry key(device.Registry());
  if (key.OpenKey(HKEY_CLASSES_ROOT, path.c_str(), KEY_READ) != ERROR_SUCCESS) {
    return Error{"no InprocServer32 is registered for " + ToUtf8(id.text)};
  }
  char16_t library[260] = {};
  DWORD count = 260;
  if (key.ReadText(u"", library, &count) != ERROR_SUCCESS || library[0] == 0) {
    return Error{"the InprocServer32 of " + ToUtf8(id.text) + " names no library"};
  }
  auto host = device.Root().ToHostPath(library);
  if (!host) return Error{host.ErrorMessage()};
  // Keyed by host path, so classes that name the same library share one load.
  auto loaded = libraries.find(*host);
  if (loaded == libraries.end()) {
    auto opened = LoadSharedLibrary(*host);
    if (!opened) return Error{opened.ErrorMessage()};
    loaded = libraries.emplace(*host, Loaded{std::move(*opened), std::nullopt}).first;
  }
  loaded->second.unusedSince.reset();  // in use: the grace period starts over
  return loaded->second.library.Get();
}

Result<ComPtr<IMailRuleClient>> RuleClients::Create(const RuleClientId& id) {
  auto library = Library(id);
  if (!library) return Error{library.ErrorMessage()};
  auto getClassObject =
      reinterpret_cast<LPFNGETCLASSOBJECT>(::dlsym(*library, kDllGetClassObjectName));
  if (getClassObject == nullptr) {
    return Error{"the library of " + ToUtf8(id.text) + " has no DllGetClassObject"};
  }
  ComPtr<IClassFactory> factory;
  HRESULT result = getClassObject(id.clsid, IID_IClassFactory, factory.ReceiveAs<void>());
  // Success with a null pointer is refused too, here and for the client below.
  if (FAILED(result) || !factory) {
    return Error{"DllGetClassObject of " + ToUtf8(id.text) + " failed"};
  }
  ComPtr<IMailRuleClient> client;
  result = factory->CreateInstance(nullptr, IID_IMailRuleClient, client.ReceiveAs<void>());
  if (FAILED(result) || !client)
    return Error{"the factory of " + ToUtf8(id.text) + " made no client"};
  return client;
}

void RuleClients::UnloadUnused(Clock::time_point now, Clock::duration grace) {
  for (auto it = libraries.begin(); it != libraries.end();) {
    Loaded& loaded = it->second;
    auto canUnload =
        reinterpret_cast<LPFNCANUNLOADNOW>(::dlsym(loaded.library.Get(), kDllCanUnloadNowName));
    if (canUnload != nullptr && canUnload() != S_OK) {
      // A refusal throws away the time gathered so far; the grace period begins again at the next
      // call that is allowed.
      loaded.unusedSince.reset();
      ++it;
      continue;
    }
    if (!loaded.unusedSince) loaded.unusedSince = now;
    // With a grace of 10 minutes, a library that allows the unload at minutes 0, 6 and 12 is kept
    // at the first two calls and erased at the third, as 12 - 0 >= 10.
    if (now - *loaded.unusedSince >= grace) {
      it = libraries.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace corv::device
