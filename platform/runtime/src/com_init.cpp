// CoInitialize / CoInitializeEx / CoUninitialize: counted per thread, and
// process-wide for the check that COM is usable.
#include <atomic>

#include <qrt/com.h>

#include "com_init.h"
#include "module_loader.h"

namespace {

thread_local unsigned t_cInit = 0;
std::atomic<long> g_cInit{0};

} // namespace

bool QrtComInitialized() { return g_cInit.load() > 0; }

extern "C" {

HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(LPVOID, DWORD)
{
    ++t_cInit;
    g_cInit.fetch_add(1);
    return t_cInit == 1 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (t_cInit == 0) {
        return;
    }
    --t_cInit;
    if (g_cInit.fetch_sub(1) == 1) {
        QrtFreeUnusedModules();
    }
}
}
