// The module's count of live objects and server locks, which DllCanUnloadNow reads.
#pragma once

#include <qrt/wintypes.h>

class CModuleState {
public:
    static void ObjectCreated();
    static void ObjectDestroyed();
    static void Lock(BOOL bLock);
    static BOOL CanUnload();
};
