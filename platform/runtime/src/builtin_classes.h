// Classes built into the runtime (the filter mapper and the filter graph).
#pragma once

#include <qrt/com.h>

// Looks up a built-in class; CLASS_E_CLASSNOTAVAILABLE when rclsid is none of them.
HRESULT QrtGetBuiltinClassObject(REFCLSID rclsid, REFIID riid, void **ppv);
