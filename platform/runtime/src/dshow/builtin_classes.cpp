/*
 * Reports every class as unavailable, so CoGetClassObject goes on to modules.
 */
#include "builtin_classes.h"

HRESULT QrtGetBuiltinClassObject(REFCLSID, REFIID, void **ppv)
{
    if (ppv != nullptr) {
        *ppv = nullptr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}
