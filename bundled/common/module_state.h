// The module's count of live objects and server locks, which DllCanUnloadNow reads.
#pragma once

#include <qrt/wintypes.h>

#include <atomic>

class CModuleState {
public:
    // The count of the module's live objects, handed to each object it creates.
    static std::atomic<long> *LiveObjects();
    static void Lock(BOOL bLock);
    static BOOL CanUnload();
};
