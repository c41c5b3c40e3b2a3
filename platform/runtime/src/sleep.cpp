// Sleep: blocks the calling thread for a number of milliseconds.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <qrt/win32.h>

extern "C" {

// Splits the time into seconds and nanoseconds, 1500 giving 1 and 500000000; after a signal it
// sleeps the remainder, while INFINITE never returns and 0 only yields.
void Sleep(DWORD dwMilliseconds)
{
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
