// The four functions a module of components exports, defined over its class table.
#pragma once

#include <qrt/com.h>

#include "bundled/common/class_registration.h"
#include "bundled/common/component_module.h"

// Expands to the COM entry points, which pass the same class table to object creation,
// registration and unregistration, so the three cannot drift apart. Expand it once per module, at
// file scope: a second expansion would define the exported functions twice. Pass the table by
// name, because commas in a braced list would split the macro argument.
#define QUARNEL_COMPONENT_MODULE_ENTRY_POINTS(classes)                                                                 \
    STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void **ppv)                                                 \
    {                                                                                                                  \
        return CComponentModule::GetClassObject(classes, rclsid, riid, ppv);                                           \
    }                                                                                                                  \
    STDAPI DllCanUnloadNow() { return CComponentModule::CanUnloadNow(); }                                              \
    STDAPI DllRegisterServer() { return CClassRegistration::RegisterAll(classes); }                                    \
    STDAPI DllUnregisterServer() { return CClassRegistration::UnregisterAll(classes); }
