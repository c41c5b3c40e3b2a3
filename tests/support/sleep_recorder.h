// CSleepRecorder: while it lives, Sleep anywhere in the process (the
// converter's one-second hold after a component failure, its retry pauses)
// records the duration it is asked for and returns at once, so that a test
// passes those pauses without waiting and can check what was asked for.
#pragma once

#include <qrt/wintypes.h>

#include <mutex>
#include <vector>

class CSleepRecorder {
public:
    CSleepRecorder();
    ~CSleepRecorder();
    CSleepRecorder(const CSleepRecorder &) = delete;
    CSleepRecorder &operator=(const CSleepRecorder &) = delete;

    // The durations asked for, in the order of the calls.
    std::vector<DWORD> Requests() const;

private:
    static void Record(DWORD dwMilliseconds);

    CSleepRecorder *m_pOuter;
    mutable std::mutex m_mutex;
    std::vector<DWORD> m_requests;
};
