// What a module of components is made of: its table of classes, and the entry
// points that serve them (each module defines the four exported functions over
// its own table).
#pragma once

#include <qrt/com.h>

#include <span>

#include "bundled/common/class_factory.h"

struct CComponentClass {
    const CLSID *pClsid;
    LPCWSTR pszName;
    PFNCREATECOMPONENT pfnCreate;
};

class CComponentModule {
public:
    // The class object of the class in the table, CLASS_E_CLASSNOTAVAILABLE for another.
    static HRESULT GetClassObject(std::span<const CComponentClass> classes, REFCLSID rclsid, REFIID riid, void **ppv);
    // S_OK once no object of the module is alive and no lock is held.
    static HRESULT CanUnloadNow();
};
