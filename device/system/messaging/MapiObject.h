// The common part of the messaging library's objects: an interlocked reference
// count whose last Release destroys the object, and for objects with properties the
// IMAPIProp calls over the object's current properties (stored, changed and
// computed). Store and folder properties are the device's; only messages take
// changes.
#pragma once

#include <atomic>
#include <initializer_list>
#include <memory>

#include "base/Result.h"
#include "device/system/messaging/MapiAllocation.h"
#include "device/system/messaging/Property.h"
#include "platform/Mapi.h"

namespace corv::device {

class MessagingCore;

template <typename Interface>
class MapiObject : public Interface {
 public:
  ULONG AddRef() override { return ++references; }
  ULONG Release() override {
    ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }

 protected:
  MapiObject() = default;
  virtual ~MapiObject() = default;

  // QueryInterface over the identifiers this object answers to, all naming its one
  // interface chain.
  HRESULT QueryAmong(REFIID iid, void** object, std::initializer_list<IID> answered) {
    if (object == nullptr) return E_INVALIDARG;
    for (const IID& known : answered) {
      if (known == iid) {
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
      }
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

 private:
  std::atomic<ULONG> references{1};
};

// GetProps over a property map, as every object answers it.
HRESULT AnswerGetProps(const Result<PropertyMap>& current, LPSPropTagArray tags, ULONG* count,
                       LPSPropValue* values);

template <typename Interface>
class MapiPropObject : public MapiObject<Interface> {
 public:
  HRESULT GetProps(LPSPropTagArray tags, ULONG, ULONG* count, LPSPropValue* values) override {
    return AnswerGetProps(CurrentProperties(), tags, count, values);
  }
  HRESULT SetProps(ULONG, LPSPropValue, LPSPropProblemArray* problems) override {
    if (problems != nullptr) *problems = nullptr;
    return MAPI_E_NO_ACCESS;
  }
  HRESULT DeleteProps(LPSPropTagArray, LPSPropProblemArray* problems) override {
    if (problems != nullptr) *problems = nullptr;
    return MAPI_E_NO_ACCESS;
  }
  HRESULT SaveChanges(ULONG) override { return S_OK; }

 protected:
  explicit MapiPropObject(std::shared_ptr<MessagingCore> core) : core(std::move(core)) {}
  // Every property the object has now; an error when it no longer exists.
  virtual Result<PropertyMap> CurrentProperties() = 0;

  std::shared_ptr<MessagingCore> core;
};

}  // namespace corv::device
