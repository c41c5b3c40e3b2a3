// The registry entries of the module's classes: HKEY_CLASSES_ROOT\CLSID\{clsid}
// with the class name, and its InprocServer32 key with the module's absolute
// path and ThreadingModel "Both".
#pragma once

#include <qrt/registry.h>

#include <span>

#include "bundled/common/component_module.h"

class CClassRegistration {
public:
    static HRESULT RegisterAll(std::span<const CComponentClass> classes);
    // Removes the keys of the given classes and nothing else.
    static HRESULT UnregisterAll(std::span<const CComponentClass> classes);

private:
    static HRESULT RegisterOne(const CComponentClass &componentClass, const std::u16string &modulePath);
    static std::u16string ClassKeyName(REFCLSID rclsid);
    static std::u16string ModulePath();
};
