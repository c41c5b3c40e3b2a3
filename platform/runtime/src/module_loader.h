// In-process server modules, found through the registry or the module search
// path, loaded on demand.
#pragma once

#include <qrt/com.h>

// Asks the module registered under HKEY_CLASSES_ROOT\CLSID\{rclsid}\InprocServer32,
// then each module of the search path, for the class object (see
// CoGetClassObject in qrt/com.h for the order and the results).
HRESULT QrtGetModuleClassObject(REFCLSID rclsid, REFIID riid, void **ppv);

// Unloads every module whose DllCanUnloadNow returns S_OK.
void QrtFreeUnusedModules();
