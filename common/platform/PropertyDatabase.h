// The property database contract: record databases in mounted volume files, records
// of typed properties, sort orders, and change messages to a window. Database
// handles are kernel handles, closed with Kernel::CloseHandle.
#pragma once

#include "platform/ErrorCodes.h"
#include "platform/Types.h"

using CEOID = DWORD;
using CEPROPID = DWORD;

// A mounted volume's identity: four words; all ones is the invalid identifier.
struct CEGUID {
  DWORD Data1 = 0;
  DWORD Data2 = 0;
  DWORD Data3 = 0;
  DWORD Data4 = 0;
};

inline constexpr WORD CEVT_I2 = 2;
inline constexpr WORD CEVT_I4 = 3;
inline constexpr WORD CEVT_R8 = 5;
inline constexpr WORD CEVT_BOOL = 11;
inline constexpr WORD CEVT_UI2 = 18;
inline constexpr WORD CEVT_UI4 = 19;
inline constexpr WORD CEVT_LPWSTR = 31;
inline constexpr WORD CEVT_FILETIME = 64;
inline constexpr WORD CEVT_BLOB = 65;

inline constexpr WORD TypeFromPropId(CEPROPID id) { return static_cast<WORD>(id & 0xFFFF); }

struct CEBLOB {
  DWORD dwCount = 0;
  BYTE* lpb = nullptr;
};

union CEVALUNION {
  short iVal;
  unsigned short uiVal;
  LONG lVal;
  ULONG ulVal;
  FILETIME filetime;
  LPWSTR lpwstr;
  CEBLOB blob;
  BOOL boolVal;
  double dblVal;
};

inline constexpr WORD CEDB_PROPNOTFOUND = 0x0100;
inline constexpr WORD CEDB_PROPDELETE = 0x0200;

struct CEPROPVAL {
  CEPROPID propid = 0;
  WORD wLenData = 0;
  WORD wFlags = 0;
  CEVALUNION val{};
};

inline constexpr DWORD CEDB_SORT_DESCENDING = 0x00000001;
inline constexpr DWORD CEDB_SORT_CASEINSENSITIVE = 0x00000002;
inline constexpr DWORD CEDB_SORT_UNKNOWNFIRST = 0x00000004;

struct SORTORDERSPEC {
  CEPROPID propid = 0;
  DWORD dwFlags = 0;
};

inline constexpr int CEDB_MAXDBASENAMELEN = 32;
inline constexpr int CEDB_MAXSORTORDER = 4;

inline constexpr DWORD CEDB_VALIDNAME = 0x0001;
inline constexpr DWORD CEDB_VALIDTYPE = 0x0002;
inline constexpr DWORD CEDB_VALIDSORTSPEC = 0x0004;

struct CEDBASEINFO {
  DWORD dwFlags = 0;
  WCHAR szDbaseName[CEDB_MAXDBASENAMELEN] = {};
  DWORD dwDbaseType = 0;
  WORD wNumRecords = 0;
  WORD wNumSortOrder = 0;
  DWORD dwSize = 0;
  FILETIME ftLastModified;
  SORTORDERSPEC rgSortSpecs[CEDB_MAXSORTORDER];
};

struct BY_HANDLE_DB_INFORMATION {
  CEGUID guidVol;
  CEOID oidDbase = 0;
  CEDBASEINFO infDatabase;
};

inline constexpr DWORD CEDB_EXNOTIFICATION = 0x00000001;

// What a database opened with a change window sends it.
struct CENOTIFYREQUEST {
  DWORD dwSize = sizeof(CENOTIFYREQUEST);
  HWND hwnd = nullptr;
  DWORD dwFlags = 0;
  HANDLE hHeap = nullptr;
  DWORD dwParam = 0;
};

// The data of one change message (lParam of WM_DBNOTIFICATION), released by the
// receiver with CeFreeNotification.
struct CENOTIFICATION {
  DWORD dwSize = sizeof(CENOTIFICATION);
  DWORD dwParam = 0;
  UINT uType = 0;
  CEGUID guid;
  CEOID oid = 0;
  CEOID oidParent = 0;
};

inline constexpr UINT WM_DBNOTIFICATION = 0x03FD;
inline constexpr UINT DB_CEOID_CREATED = 0x0401;
inline constexpr UINT DB_CEOID_DATABASE_DELETED = 0x0402;
inline constexpr UINT DB_CEOID_RECORD_DELETED = 0x0403;
inline constexpr UINT DB_CEOID_CHANGED = 0x0406;

inline constexpr DWORD CEDB_SEEK_CEOID = 0x00000001;
inline constexpr DWORD CEDB_SEEK_BEGINNING = 0x00000002;
inline constexpr DWORD CEDB_SEEK_END = 0x00000004;
inline constexpr DWORD CEDB_SEEK_CURRENT = 0x00000008;

inline constexpr DWORD CEDB_ALLOWREALLOC = 0x00000001;

inline constexpr LONG ERROR_DUP_NAME = 52;

namespace corv {

class PropertyDatabase {
 public:
  virtual ~PropertyDatabase() = default;

  // Mounts the volume file at the device path (creation as CreateFileW's); fills
  // the volume's identifier, the invalid one on failure.
  virtual BOOL CeMountDBVol(CEGUID* volume, LPCWSTR volumeFile, DWORD creation) = 0;
  virtual BOOL CeUnmountDBVol(CEGUID* volume) = 0;
  // Creates a database; its object identifier, or 0 (ERROR_DUP_NAME when a database
  // of that name exists).
  virtual CEOID CeCreateDatabaseEx(CEGUID* volume, const CEDBASEINFO* info) = 0;
  // Opens a database by identifier (*databaseId not 0) or name, in the sort order on
  // sortProperty; with a change request, the request's window is sent
  // WM_DBNOTIFICATION for every change of the database by any process.
  virtual HANDLE CeOpenDatabaseEx(CEGUID* volume, CEOID* databaseId, LPCWSTR name,
                                  CEPROPID sortProperty, DWORD flags,
                                  const CENOTIFYREQUEST* request) = 0;
  // Moves the current position; the record there, or 0 when there is none.
  virtual CEOID CeSeekDatabase(HANDLE database, DWORD seekType, DWORD value, LPDWORD index) = 0;
  // Reads properties of the current record into *buffer: an array of CEPROPVAL
  // followed by their data. With CEDB_ALLOWREALLOC the buffer is allocated or grown
  // as needed (and freed by FreeRecordBuffer). No identifiers (count 0, ids null)
  // reads every property. Gives the record's identifier, 0 on failure.
  virtual CEOID CeReadRecordPropsEx(HANDLE database, DWORD flags, WORD* propertyCount,
                                    const CEPROPID* propertyIds, BYTE** buffer, DWORD* bufferSize,
                                    HANDLE heap) = 0;
  // Writes properties of a record; record 0 makes a new one. Its identifier, or 0.
  virtual CEOID CeWriteRecordProps(HANDLE database, CEOID record, WORD propertyCount,
                                   const CEPROPVAL* values) = 0;
  virtual BOOL CeDeleteRecord(HANDLE database, CEOID record) = 0;
  virtual BOOL CeGetDBInformationByHandle(HANDLE database, BY_HANDLE_DB_INFORMATION* info) = 0;
  // Releases the data of one change message.
  virtual BOOL CeFreeNotification(const CENOTIFYREQUEST* request, CENOTIFICATION* notification) = 0;
  // Releases a buffer that CeReadRecordPropsEx allocated (the platform's LocalFree
  // of the default heap).
  virtual void FreeRecordBuffer(BYTE* buffer) = 0;
};

}  // namespace corv
