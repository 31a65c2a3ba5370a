// The platform's component model, as far as the system uses it: reference-counted
// objects reached through interfaces named by GUIDs, and the exports of an
// in-process server. An object lives while references to it are held; Release of
// the last one destroys it. No exception crosses these calls.
#pragma once

#include "platform/ErrorCodes.h"
#include "platform/Types.h"

// The base of every interface. Objects are destroyed by their own Release, never
// through a pointer to an interface, so the destructor is not public.
class IUnknown {
 public:
  // Stores an interface of the object in *object and takes a reference for it, or
  // stores null and gives E_NOINTERFACE.
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  // Takes a reference; gives the new count (a hint only).
  virtual ULONG AddRef() = 0;
  // Gives up a reference; the object is destroyed when none is left.
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

// Creates the objects of one class of an in-process server.
class IClassFactory : public IUnknown {
 public:
  // A new object, asked for the interface iid; outer is the aggregating object,
  // which the system never uses (CLASS_E_NOAGGREGATION).
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  // Keeps the server loaded while locked (lock nonzero) or lets it go.
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;

namespace corv {

// The component runtime of a thread: the GUI programs enter it at their start and
// leave it at their end.
class ComRuntime {
 public:
  virtual ~ComRuntime() = default;
  // S_OK the first time on a thread, S_FALSE when the thread is in already.
  virtual HRESULT CoInitializeEx(void* reserved, DWORD flags) = 0;
  virtual void CoUninitialize() = 0;
};

}  // namespace corv

// The exports of an in-process server, by these names.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using LPFNCANUNLOADNOW = HRESULT (*)();
inline constexpr const char* kDllGetClassObjectName = "DllGetClassObject";
inline constexpr const char* kDllCanUnloadNowName = "DllCanUnloadNow";
