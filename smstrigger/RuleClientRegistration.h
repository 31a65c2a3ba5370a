// The rule client's registration: its class under HKEY_CLASSES_ROOT\CLSID with the
// library's full device path, and its entry among the SMS transport's rule clients.
#pragma once

#include <string_view>

#include "platform/Registry.h"

namespace corv {

inline constexpr const char16_t* kRuleClientClassKey =
    u"CLSID\\{538E6602-66F0-4596-9782-57D0DC1F698F}";
inline constexpr const char16_t* kSmsRulesKey = u"Software\\Microsoft\\Inbox\\Svc\\SMS\\Rules";
// The class identifier as text: the rule client's value among the rules, and its
// class key's name under CLSID.
inline constexpr const char16_t* kRuleClientValue = u"{538E6602-66F0-4596-9782-57D0DC1F698F}";

// Writes both entries; S_OK whatever was written.
HRESULT RegisterRuleClient(Registry& registry, std::u16string_view libraryPath);
// Removes the class key and the rules value, keeping the rules key; E_FAIL when the
// rules key cannot be opened.
HRESULT UnregisterRuleClient(Registry& registry);

}  // namespace corv
