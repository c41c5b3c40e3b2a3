/*
 * Keeps two atomic counters for the module, objects and locks, and permits unloading only while
 * both read zero.
 */
#include "bundled/common/module_state.h"

#include <atomic>

namespace {
std::atomic<long> g_cObjects{0};
std::atomic<long> g_cLocks{0};
} // namespace

std::atomic<long> *CModuleState::LiveObjects() { return &g_cObjects; }

void CModuleState::Lock(BOOL bLock)
{
    if (bLock) {
        ++g_cLocks;
    } else {
        --g_cLocks;
    }
}

BOOL CModuleState::CanUnload() { return g_cObjects.load() == 0 && g_cLocks.load() == 0; }
