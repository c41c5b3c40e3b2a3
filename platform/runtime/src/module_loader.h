// In-process server modules named by the registry, loaded on demand.
#pragma once

#include <qrt/com.h>

// Asks the module registered under HKEY_CLASSES_ROOT\CLSID\{rclsid}\InprocServer32
// for its class object. REGDB_E_CLASSNOTREG when the class has no such entry;
// CO_E_DLLNOTFOUND when the path is not absolute or names no file;
// CO_E_ERRORINDLL when the file cannot be loaded or exports no DllGetClassObject.
HRESULT QrtGetModuleClassObject(REFCLSID rclsid, REFIID riid, void **ppv);

// Unloads every module whose DllCanUnloadNow returns S_OK.
void QrtFreeUnusedModules();
