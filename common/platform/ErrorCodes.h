// The platform's result codes: Win32 error codes, wait results and HRESULTs, with
// the platform's values.
#pragma once

#include "platform/Types.h"

// Win32 codes are zero or positive, so SUCCEEDED and FAILED must not be applied to them:
// ERROR_ACCESS_DENIED (5) would pass as a success. Convert with HRESULT_FROM_WIN32 first.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_PATH_NOT_FOUND = 3;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LONG ERROR_BAD_FORMAT = 11;
inline constexpr LONG ERROR_INVALID_DATA = 13;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_NO_MORE_FILES = 18;
inline constexpr LONG ERROR_NOT_READY = 21;
inline constexpr LONG ERROR_GEN_FAILURE = 31;
inline constexpr LONG ERROR_SEEK = 25;
inline constexpr LONG ERROR_SHARING_VIOLATION = 32;
inline constexpr LONG ERROR_NOT_SUPPORTED = 50;
inline constexpr LONG ERROR_FILE_EXISTS = 80;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_DISK_FULL = 112;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_INVALID_NAME = 123;
inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_PROC_NOT_FOUND = 127;
inline constexpr LONG ERROR_DIR_NOT_EMPTY = 145;
inline constexpr LONG ERROR_ALREADY_EXISTS = 183;
inline constexpr LONG ERROR_NO_DATA = 232;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_NOT_OWNER = 288;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr LONG ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr LONG ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr LONG ERROR_DLL_INIT_FAILED = 1114;
inline constexpr LONG ERROR_FILE_CORRUPT = 1392;
inline constexpr LONG ERROR_INVALID_THREAD_ID = 1444;
inline constexpr LONG ERROR_TIMEOUT = 1460;
inline constexpr LONG ERROR_DEVICE_NOT_AVAILABLE = 4319;

// Success is zero here, so a wait result cannot be tested as a truth value.
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
// The waiting thread now owns the mutex and must release it, though the data it guards may be half
// changed.
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

inline constexpr HRESULT S_OK = 0;
// Also a success: SUCCEEDED accepts it, and only a comparison with S_OK tells the two apart.
inline constexpr HRESULT S_FALSE = 1;
// The literal is unsigned; the cast makes it the negative value that FAILED looks for.
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
// The same value as HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY): 14 is 0x0E. E_INVALIDARG likewise
// carries ERROR_INVALID_PARAMETER, 87 or 0x57.
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
// MAPI_E_LOGON_FAILED has this value too, so the code means something only together with the call
// that gave it.
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);

// Tests the sign alone, so warnings such as MAPI_W_ERRORS_RETURNED (0x00040380) are successes.
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// The HRESULT that carries a Win32 error code, as the platform forms it.
inline constexpr HRESULT HRESULT_FROM_WIN32(LONG error) {
  // Zero stays S_OK, and a negative value, already a failed HRESULT, passes unchanged, so
  // converting twice does no harm. A positive code keeps its low 16 bits under 0x8007: 5 becomes
  // 0x80070005, which is MAPI_E_NO_ACCESS.
  return error <= 0 ? static_cast<HRESULT>(error)
                    : static_cast<HRESULT>((static_cast<DWORD>(error) & 0x0000FFFF) | 0x80070000);
}
