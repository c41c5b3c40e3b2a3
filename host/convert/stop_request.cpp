/*
 * Turns stop signals into a flag that jobs can poll through StopSignal, with a forced exit as the
 * fallback. BlockStopSignals has to run before WatchStopSignals, since sigwait needs its signals
 * blocked. The watcher's first signal sets the flag and starts the grace timer; a second one, or
 * the timer, ends the process.
 */
#include "host/convert/stop_request.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "host/convert/temporary_files.h"

namespace {

constexpr auto kGraceTime = std::chrono::seconds(3);

std::atomic<int> g_nStopSignal{0};

sigset_t StopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        sigaddset(&set, nSignal);
    }
    return set;
}

// A second signal, or jobs that do not end within the grace time: remove the
// temporary outputs and end the process with the first signal's exit code.
[[noreturn]] void ForceExit(int nSignal)
{
    // The list stays locked from here on, so if the timer and a second signal both arrive, the
    // later thread blocks here. _exit then skips static destructors; SIGINT gives code 130.
    CTemporaryFiles::Instance().RemoveAllAndHold();
    std::fprintf(stderr, "\nquarnel: stopped by %s; temporary outputs removed\n", StopSignalName(nSignal));
    std::fflush(stderr);
    _exit(128 + nSignal);
}

void WatcherThread()
{
    const sigset_t set = StopSignalSet();
    int nSignal = 0;
    while (sigwait(&set, &nSignal) != 0) {
    }
    RequestStop(nSignal);
    std::thread([nSignal] {
        std::this_thread::sleep_for(kGraceTime);
        ForceExit(nSignal);
    }).detach();
    int nSecond = 0;
    while (sigwait(&set, &nSecond) != 0) {
    }
    ForceExit(nSignal);
}

} // namespace

void BlockStopSignals()
{
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WatchStopSignals() { std::thread(WatcherThread).detach(); }

int StopSignal() { return g_nStopSignal.load(); }

void RequestStop(int nSignal)
{
    int nNone = 0;
    // The first request wins. A call from a job sets the flag without starting the grace timer.
    g_nStopSignal.compare_exchange_strong(nNone, nSignal);
}

const char *StopSignalName(int nSignal)
{
    switch (nSignal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    default: return "a signal";
    }
}
