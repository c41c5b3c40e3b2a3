// The one entry through which the runtime reaches the classes built into its
// library (the DirectShow filter mapper and filter graph of platform/dshow):
// they are compiled on top of the runtime's public headers and linked into
// libquarnelrt.so, and the class table asks them through this call.
#pragma once

#include <qrt/com.h>

// Looks up a built-in class; CLASS_E_CLASSNOTAVAILABLE when rclsid is none of them.
HRESULT QrtGetBuiltinClassObject(REFCLSID rclsid, REFIID riid, void **ppv);
