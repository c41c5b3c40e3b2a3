// Sleep: blocks the calling thread for a number of milliseconds, or hands the
// duration to the test stand-in when one is set.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <qrt/win32.h>
#include <qrt_testing/sleep_hook.h>

namespace {
std::atomic<PFN_QRT_SLEEP_HOOK> g_pfnSleepHook{nullptr};
} // namespace

extern "C" {

PFN_QRT_SLEEP_HOOK QrtSetSleepHookForTests(PFN_QRT_SLEEP_HOOK pfnHook) { return g_pfnSleepHook.exchange(pfnHook); }

void Sleep(DWORD dwMilliseconds)
{
    const PFN_QRT_SLEEP_HOOK pfnHook = g_pfnSleepHook.load();
    if (pfnHook != nullptr) {
        pfnHook(dwMilliseconds);
        return;
    }
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        for (;;) {
            pause();
        }
    }
    timespec left{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
}
