/*
 * Builds the COM objects behind the SMS rule client. GetRuleClientClassObject turns the requested
 * class into a factory, and CreateInstance makes clients from the platform and library path that
 * factory was given. The factory deletes itself when its atomic reference count reaches zero. Its
 * lifetime and each LockServer(TRUE) hold one count in LibraryCount, so a lock must be matched by
 * an unlock.
 */
#include "smstrigger/SmsRuleClientFactory.h"

#include <new>

#include "smstrigger/LibraryCount.h"
#include "smstrigger/SmsRuleClient.h"

namespace corv {

SmsRuleClientFactory::SmsRuleClientFactory(const Platform& platform, std::u16string libraryPath)
    : platform(platform), libraryPath(std::move(libraryPath)) {
  LibraryCount::Raise();
}

SmsRuleClientFactory::~SmsRuleClientFactory() { LibraryCount::Lower(); }

HRESULT SmsRuleClientFactory::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_INVALIDARG;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG SmsRuleClientFactory::AddRef() { return static_cast<ULONG>(++references); }

ULONG SmsRuleClientFactory::Release() {
  // The new count is kept in a local, since no member may be read once delete this has run.
  LONG left = --references;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT SmsRuleClientFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  auto* client = new (std::nothrow) SmsRuleClient(platform, libraryPath);
  if (client == nullptr) return E_OUTOFMEMORY;
  // The client starts without references: a query that fails leaves it to be
  // destroyed by the reference this takes and gives back.
  client->AddRef();
  HRESULT result = client->QueryInterface(iid, object);
  client->Release();
  return result;
}

HRESULT SmsRuleClientFactory::LockServer(BOOL lock) {
  if (lock) {
    LibraryCount::Raise();
  } else {
    LibraryCount::Lower();
  }
  return S_OK;
}

HRESULT GetRuleClientClassObject(const Platform& platform, std::u16string_view libraryPath,
                                 REFCLSID clsid, REFIID iid, void** object) {
  if (!(clsid == CLSID_SmsRuleClient)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) SmsRuleClientFactory(platform, std::u16string(libraryPath));
  if (factory == nullptr) return E_OUTOFMEMORY;
  HRESULT result = factory->QueryInterface(iid, object);
  // Gives back the creator's reference: after a successful query 2 - 1 leaves the caller's one,
  // after a failed query 1 - 1 leaves none and the factory is destroyed.
  factory->Release();
  return result;
}

}  // namespace corv
