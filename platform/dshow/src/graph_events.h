// The graph's event queue: events that filters send through
// IMediaEventSink, and the completion of a run that hosts wait for.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include <qds/interfaces.h>

class CGraphEvents {
public:
    // The graph leaves the stopped state and its sources start: completion
    // is reached once cRenderers distinct filters have sent EC_COMPLETE (then
    // one EC_COMPLETE is queued for the host), or at the first EC_ERRORABORT
    // or EC_USERABORT. Every event from here on counts, also those sent
    // while the filters are still pausing.
    void BeginStream(LONG cRenderers);
    // Run was asked for: waiters wait until completion or EndRun.
    void BeginRun();
    // The graph left the running state: waiters without a completion return.
    void EndRun();

    HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
    // The oldest event; E_ABORT when none arrives within msTimeout (negative: no limit).
    HRESULT GetEvent(LONG *plEventCode, LONG_PTR *plParam1, LONG_PTR *plParam2, LONG msTimeout);
    // The completion code of the current run: S_OK with EC_COMPLETE, EC_ERRORABORT
    // or EC_USERABORT; E_ABORT on timeout; VFW_E_WRONG_STATE when the graph
    // is not running and the run did not complete.
    HRESULT WaitForCompletion(LONG msTimeout, LONG *pEvCode);

private:
    struct Event {
        LONG lCode;
        LONG_PTR lParam1;
        LONG_PTR lParam2;
    };

    // Waits on m_evChanged until done() holds; false on timeout.
    template <typename Done>
    bool WaitFor(std::unique_lock<std::mutex> &lock, LONG msTimeout, Done done);
    void Complete(LONG lCode);

    std::mutex m_Lock;
    std::condition_variable m_evChanged;
    std::deque<Event> m_Queue;
    std::vector<LONG_PTR> m_Completed;
    LONG m_cRenderers = 0;
    LONG m_lCompletion = 0;
    bool m_bRunning = false;
};
