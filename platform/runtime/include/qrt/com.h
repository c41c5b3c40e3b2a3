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
// Counted per thread: S_OK for a thread's first call, S_FALSE for the next
// ones. There are no apartments; COM is usable on every thread while any
// thread of the process holds an initialisation (as in a multithreaded
// apartment), otherwise creation fails with CO_E_NOTINITIALIZED. The last
// CoUninitialize of the process unloads the modules that allow it.
QRT_API HRESULT CoInitialize(LPVOID pvReserved);
QRT_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
QRT_API void CoUninitialize();

// Class objects are looked up in this order: those registered with
// CoRegisterClassObject (the earliest live one whose context matches), the
// runtime's built-in classes, the module named by
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, then each module of the
// module search path in turn (in-process contexts only for the last two).
// Each module is loaded with dlopen and asked through its DllGetClassObject;
// CLASS_E_CLASSNOTAVAILABLE from it means the next place is asked. A module
// file is loaded only when neither it nor its folder can be changed by a user
// other than root and the one running the process (see QrtCheckModuleFile).
//
// CLSID_NULL is no class: past the registered class objects, it is
// REGDB_E_CLASSNOTREG at once, and no module is loaded for it.
//
// When no place has the class, the result is the first of these met on the
// way, else REGDB_E_CLASSNOTREG: REGDB_E_READREGDB when the registry file
// cannot be read (QrtGetRegistryPath in qrt/registry.h names it),
// CO_E_DLLNOTFOUND when the registered path is not absolute or names no file,
// E_ACCESSDENIED when a module file was refused, CO_E_ERRORINDLL when a module
// does not load (or, registered, exports no DllGetClassObject);
// QrtGetModuleError then says which file and why. Any other failure of a
// module's DllGetClassObject is the result at once. A module stays loaded
// until CoFreeUnusedLibraries finds that its DllCanUnloadNow returns S_OK.
QRT_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown *pUnkOuter, DWORD dwClsContext, REFIID riid, void **ppv);
QRT_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void *pvReserved, REFIID riid, void **ppv);
QRT_API HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown *pUnk, DWORD dwClsContext, DWORD flags,
                                      DWORD *lpdwRegister);
QRT_API HRESULT CoRevokeClassObject(DWORD dwRegister);
QRT_API void CoFreeUnusedLibraries();

// Appends to the module search path: pszPaths is a colon-separated list of
// absolute paths, each a module file or a folder whose files named *.so are
// modules (asked in name order). Relative and empty entries are ignored, as
// are entries already on the path and, at lookup, entries that do not exist.
// The path starts as $QUARNEL_MODULE_PATH, read in the same form at the first
// lookup or the first call. S_OK, or E_POINTER for a NULL list.
QRT_API HRESULT QrtAddModuleSearchPath(const char *pszPaths);

// Whether the module file at pszPath (UTF-8) would be loaded: S_OK when the
// file (its real path, links resolved), its folder and, for a link, the folder
// of the link are each owned by root or the user running the process and
// writable neither by group nor by others; E_ACCESSDENIED when not; CO_E_DLLNOTFOUND when it is no regular
// file. pszWhy, when not NULL, receives a sentence saying why (cut to cchWhy
// bytes with the terminating zero), empty for S_OK.
QRT_API HRESULT QrtCheckModuleFile(const char *pszPath, char *pszWhy, DWORD cchWhy);

// Why the calling thread's last class lookup could not use a module file:
// the file's path and the reason, as UTF-8; empty when it met no such problem.
// The length without the terminating zero; when cchText is too small (or
// pszText NULL), the size needed with the terminating zero, nothing written.
QRT_API DWORD QrtGetModuleError(char *pszText, DWORD cchText);

QRT_API LPVOID CoTaskMemAlloc(SIZE_T cb);
QRT_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
QRT_API void CoTaskMemFree(LPVOID pv);
// The number of task-memory blocks allocated and not yet freed (BSTRs included).
QRT_API long QrtTaskMemBlocksOutstanding();

// In-process marshalling: the stream holds a reference on the interface,
// which unmarshalling queries for iid and drops, releasing the stream on every
// path. A stream not made by CoMarshalInterThreadInterfaceInStream gives E_INVALIDARG.
QRT_API HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, IUnknown *pUnk, IStream **ppStm);
QRT_API HRESULT CoGetInterfaceAndReleaseStream(IStream *pStm, REFIID iid, void **ppv);

// Braced registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters and a zero.
// StringFromGUID2 writes upper-case digits and returns 39 (0 for a buffer too small);
// CLSIDFromString accepts either case and gives CO_E_CLASSSTRING for any other text.
QRT_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
QRT_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
}
