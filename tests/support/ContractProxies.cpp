// Every contract has its forwarding proxy, and the proxy forwards every call: a contract
// that gains a call fails to build here until its proxy forwards it too.
#include <type_traits>

#include "support/proxy/ProxyClock.h"
#include "support/proxy/ProxyComRuntime.h"
#include "support/proxy/ProxyDialogManager.h"
#include "support/proxy/ProxyFiles.h"
#include "support/proxy/ProxyGdi.h"
#include "support/proxy/ProxyKernel.h"
#include "support/proxy/ProxyLocale.h"
#include "support/proxy/ProxyMessageQueue.h"
#include "support/proxy/ProxyMessaging.h"
#include "support/proxy/ProxyPhoneShell.h"
#include "support/proxy/ProxyPropertyDatabase.h"
#include "support/proxy/ProxyRegistry.h"
#include "support/proxy/ProxyResources.h"
#include "support/proxy/ProxyScheduler.h"
#include "support/proxy/ProxyServiceManager.h"
#include "support/proxy/ProxyShell.h"
#include "support/proxy/ProxyWindowManager.h"

namespace corv::test {

// A class stays abstract while it has a pure virtual function left without an override, inherited
// ones included. Nothing is constructed here, so a proxy's constructor arguments don't matter, but
// each proxy must be a complete type, which is why its whole header is included above.
static_assert(!std::is_abstract_v<ProxyClock>);
static_assert(!std::is_abstract_v<ProxyComRuntime>);
static_assert(!std::is_abstract_v<ProxyDialogManager>);
static_assert(!std::is_abstract_v<ProxyFiles>);
static_assert(!std::is_abstract_v<ProxyGdi>);
static_assert(!std::is_abstract_v<ProxyKernel>);
static_assert(!std::is_abstract_v<ProxyLocale>);
static_assert(!std::is_abstract_v<ProxyMessageQueue>);
// The trait looks at pure virtual functions only: a virtual function that comes with a body in the
// contract would pass without a forwarding override. A further proxy is covered once it has both
// its include and its own line here; nothing collects the proxies by itself.
static_assert(!std::is_abstract_v<ProxyMessaging>);
static_assert(!std::is_abstract_v<ProxyPhoneShell>);
static_assert(!std::is_abstract_v<ProxyPropertyDatabase>);
static_assert(!std::is_abstract_v<ProxyRegistry>);
static_assert(!std::is_abstract_v<ProxyResources>);
static_assert(!std::is_abstract_v<ProxyScheduler>);
static_assert(!std::is_abstract_v<ProxyServiceManager>);
static_assert(!std::is_abstract_v<ProxyShell>);
static_assert(!std::is_abstract_v<ProxyWindowManager>);

}  // namespace corv::test
