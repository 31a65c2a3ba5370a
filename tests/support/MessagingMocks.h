// Mocks of the messaging contract and of its objects, for a test that makes one call
// of the library fail or answer oddly.
#pragma once

#include <gmock/gmock.h>

#include "platform/Mapi.h"
#include "platform/Messaging.h"

namespace corv::test {

// Lets a test script each messaging call and hand out further mocks through the out-parameters: a
// session from MAPILogonEx, a stores table from GetMsgStoresTable, opened objects from OpenEntry.
// A call without a scripted action returns zero, which is S_OK for an HRESULT, and leaves its
// out-parameters untouched, so an action has to set whatever the code under test reads after a
// success.
class MockMessaging : public Messaging {
 public:
  MOCK_METHOD(HRESULT, MAPIInitialize, (LPVOID), (override));
  MOCK_METHOD(void, MAPIUninitialize, (), (override));
  MOCK_METHOD(HRESULT, MAPILogonEx, (ULONG_PTR, LPWSTR, LPWSTR, FLAGS, IMAPISession**), (override));
  MOCK_METHOD(ULONG, MAPIFreeBuffer, (LPVOID), (override));
  MOCK_METHOD(void, FreeProws, (LPSRowSet), (override));
  MOCK_METHOD(HRESULT, MailSyncMessages, (LPCWSTR, DWORD), (override));
  MOCK_METHOD(HRESULT, MailSwitchToFolder, (LPENTRYID, ULONG), (override));
};

// AddRef and Release count nothing and delete nothing unless scripted, so the test owns the mock
// and must keep it alive for as long as the code under test holds a pointer to it.
class MockSession : public IMAPISession {
 public:
  MOCK_METHOD(HRESULT, QueryInterface, (REFIID, void**), (override));
  MOCK_METHOD(ULONG, AddRef, (), (override));
  MOCK_METHOD(ULONG, Release, (), (override));
  MOCK_METHOD(HRESULT, GetMsgStoresTable, (ULONG, IMAPITable**), (override));
  MOCK_METHOD(HRESULT, OpenMsgStore, (ULONG_PTR, ULONG, LPENTRYID, LPCIID, ULONG, IMsgStore**),
              (override));
  MOCK_METHOD(HRESULT, OpenEntry, (ULONG, LPENTRYID, LPCIID, ULONG, ULONG*, LPUNKNOWN*),
              (override));
  MOCK_METHOD(HRESULT, CompareEntryIDs, (ULONG, LPENTRYID, ULONG, LPENTRYID, ULONG, ULONG*),
              (override));
  MOCK_METHOD(HRESULT, Logoff, (ULONG_PTR, ULONG, ULONG), (override));
  // Virtual so that a class derived from the mock, such as a NiceMock of it, is destroyed whole
  // through a MockSession pointer.
  virtual ~MockSession() = default;
};

// An array given out by a scripted GetProps is not freed by MockMessaging's MAPIFreeBuffer unless
// that is scripted too.
class MockProp : public IMAPIProp {
 public:
  MOCK_METHOD(HRESULT, QueryInterface, (REFIID, void**), (override));
  MOCK_METHOD(ULONG, AddRef, (), (override));
  MOCK_METHOD(ULONG, Release, (), (override));
  MOCK_METHOD(HRESULT, GetProps, (LPSPropTagArray, ULONG, ULONG*, LPSPropValue*), (override));
  MOCK_METHOD(HRESULT, SetProps, (ULONG, LPSPropValue, LPSPropProblemArray*), (override));
  MOCK_METHOD(HRESULT, DeleteProps, (LPSPropTagArray, LPSPropProblemArray*), (override));
  MOCK_METHOD(HRESULT, SaveChanges, (ULONG), (override));
  virtual ~MockProp() = default;
};

// Rows follow the same rule as properties: a mocked FreeProws releases no row set by itself, so
// the test decides who does.
class MockTable : public IMAPITable {
 public:
  MOCK_METHOD(HRESULT, QueryInterface, (REFIID, void**), (override));
  MOCK_METHOD(ULONG, AddRef, (), (override));
  MOCK_METHOD(ULONG, Release, (), (override));
  MOCK_METHOD(HRESULT, SetColumns, (LPSPropTagArray, ULONG), (override));
  MOCK_METHOD(HRESULT, QueryRows, (LONG, ULONG, LPSRowSet*), (override));
  MOCK_METHOD(HRESULT, GetRowCount, (ULONG, ULONG*), (override));
  virtual ~MockTable() = default;
};

}  // namespace corv::test
