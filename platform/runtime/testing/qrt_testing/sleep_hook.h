// For tests only: a stand-in for the waiting of Sleep. While one is set, every
// Sleep in the process hands it the duration and returns when it returns,
// instead of blocking for that long, so that a test can pass a pause of the
// code under test (and see how long it was asked to be) without waiting. No
// installed header declares it: a host reaches it only by declaring it itself.
#pragma once

#include <qrt/wintypes.h>

typedef void (*PFN_QRT_SLEEP_HOOK)(DWORD dwMilliseconds);

// Sets the stand-in (null: Sleep blocks again) and returns the one set before.
extern "C" QRT_API PFN_QRT_SLEEP_HOOK QrtSetSleepHookForTests(PFN_QRT_SLEEP_HOOK pfnHook);
