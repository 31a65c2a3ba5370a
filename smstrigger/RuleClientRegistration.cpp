#include "smstrigger/RuleClientRegistration.h"

#include <string>

#include "platform/Files.h"
#include "settings/SettingsRegistry.h"

namespace corv {

HRESULT RegisterRuleClient(Registry& registry, std::u16string_view libraryPath) {
  // The path is read into the platform's 260 characters.
  std::u16string path(libraryPath.substr(0, MAX_PATH - 1));
  {
    SettingsRegistry classes(registry);
    SettingsRegistry classKey(registry);
    SettingsRegistry server(registry);
    // Each step that fails leaves the next ones to fail or succeed on their own.
    classes.OpenKey(HKEY_CLASSES_ROOT, u"CLSID", KEY_ALL_ACCESS);
    classKey.CreateKey(classes.Key(), kRuleClientValue, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_ALL_ACCESS, nullptr, nullptr);
    server.CreateKey(classKey.Key(), u"InprocServer32", nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_ALL_ACCESS, nullptr, nullptr);
    if (server.IsOpen()) server.WriteText(nullptr, path.c_str());
  }
  SettingsRegistry rules(registry);
  if (rules.CreateKey(HKEY_LOCAL_MACHINE, kSmsRulesKey, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, nullptr) == ERROR_SUCCESS) {
    rules.WriteDword(kRuleClientValue, 1);
  }
  return S_OK;
}

HRESULT UnregisterRuleClient(Registry& registry) {
  // The class key is named from the root, with a leading separator.
  registry.RegDeleteKeyW(HKEY_CLASSES_ROOT, (u"\\" + std::u16string(kRuleClientClassKey)).c_str());
  SettingsRegistry rules(registry);
  if (rules.CreateKey(HKEY_LOCAL_MACHINE, kSmsRulesKey, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, nullptr) != ERROR_SUCCESS) {
    return E_FAIL;
  }
  rules.RemoveValue(kRuleClientValue);
  return S_OK;
}

}  // namespace corv
