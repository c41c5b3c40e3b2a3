// The COM runtime: initialisation, class objects, task memory, marshalling.
#pragma once

#include "oleauto.h"

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
    CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
    CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};

enum REGCLS : DWORD {
    REGCLS_SINGLEUSE = 0,
    REGCLS_MULTIPLEUSE = 1,
    REGCLS_MULTI_SEPARATE = 2,
};

enum COINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
};

// Module entry points that CoGetClassObject and CoFreeUnusedLibraries call.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, void **);
using LPFNCANUNLOADNOW = HRESULT (*)();

#define CHARS_IN_GUID 39

extern "C" {
QRT_API HRESULT CoInitialize(LPVOID pvReserved);
QRT_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
QRT_API void CoUninitialize();

QRT_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown *pUnkOuter, DWORD dwClsContext, REFIID riid,
                                 void **ppv);
QRT_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void *pvReserved, REFIID riid, void **ppv);
QRT_API HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown *pUnk, DWORD dwClsContext, DWORD flags,
                                      DWORD *lpdwRegister);
QRT_API HRESULT CoRevokeClassObject(DWORD dwRegister);
QRT_API void CoFreeUnusedLibraries();

QRT_API LPVOID CoTaskMemAlloc(SIZE_T cb);
QRT_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
QRT_API void CoTaskMemFree(LPVOID pv);
// The number of task-memory blocks allocated and not yet freed (BSTRs included).
QRT_API long QrtTaskMemBlocksOutstanding();

QRT_API HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, IUnknown *pUnk, IStream **ppStm);
QRT_API HRESULT CoGetInterfaceAndReleaseStream(IStream *pStm, REFIID iid, void **ppv);

// Braced registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters and a zero.
QRT_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
QRT_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
}
