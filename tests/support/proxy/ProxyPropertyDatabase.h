// ProxyPropertyDatabase: a PropertyDatabase that forwards every call to an inner one. A test that
// fails one call derives from it and overrides that call alone.
#pragma once

#include "platform/PropertyDatabase.h"

namespace corv::test {

// Stands in front of a property database so that a single step of a mount, open, seek, read or
// write sequence can be made to fail. Volumes, database handles and record ids come from the inner
// object and go back to it unchanged, which keeps a sequence valid even when an override answers
// one of its steps.
class ProxyPropertyDatabase : public PropertyDatabase {
 public:
  // Does not own the inner database, which must still exist whenever a call is forwarded.
  explicit ProxyPropertyDatabase(PropertyDatabase& inner) : inner(inner) {}

  BOOL CeMountDBVol(CEGUID* volume, LPCWSTR volumeFile, DWORD creation) override {
    return inner.CeMountDBVol(volume, volumeFile, creation);
  }
  BOOL CeUnmountDBVol(CEGUID* volume) override { return inner.CeUnmountDBVol(volume); }
  CEOID CeCreateDatabaseEx(CEGUID* volume, const CEDBASEINFO* info) override {
    return inner.CeCreateDatabaseEx(volume, info);
  }
  HANDLE CeOpenDatabaseEx(CEGUID* volume, CEOID* databaseId, LPCWSTR name, CEPROPID sortProperty,
                          DWORD flags, const CENOTIFYREQUEST* request) override {
    return inner.CeOpenDatabaseEx(volume, databaseId, name, sortProperty, flags, request);
  }
  CEOID CeSeekDatabase(HANDLE database, DWORD seekType, DWORD value, LPDWORD index) override {
    return inner.CeSeekDatabase(database, seekType, value, index);
  }
  // The count, buffer and size go through as pointers, so whatever the inner call writes to them
  // reaches the caller. An override that fails without delegating leaves all three as they were.
  CEOID CeReadRecordPropsEx(HANDLE database, DWORD flags, WORD* propertyCount,
                            const CEPROPID* propertyIds, BYTE** buffer, DWORD* bufferSize,
                            HANDLE heap) override {
    return inner.CeReadRecordPropsEx(database, flags, propertyCount, propertyIds, buffer,
                                     bufferSize, heap);
  }
  CEOID CeWriteRecordProps(HANDLE database, CEOID record, WORD propertyCount,
                           const CEPROPVAL* values) override {
    return inner.CeWriteRecordProps(database, record, propertyCount, values);
  }
  BOOL CeDeleteRecord(HANDLE database, CEOID record) override {
    return inner.CeDeleteRecord(database, record);
  }
  BOOL CeGetDBInformationByHandle(HANDLE database, BY_HANDLE_DB_INFORMATION* info) override {
    return inner.CeGetDBInformationByHandle(database, info);
  }
  BOOL CeFreeNotification(const CENOTIFYREQUEST* request, CENOTIFICATION* notification) override {
    return inner.CeFreeNotification(request, notification);
  }
  // Goes to the same object that served the read, so allocation and release stay paired.
  void FreeRecordBuffer(BYTE* buffer) override { inner.FreeRecordBuffer(buffer); }

 protected:
  PropertyDatabase& inner;
};

}  // namespace corv::test
