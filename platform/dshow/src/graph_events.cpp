/*
 * Queues filter events for the host and works out when a stream is complete. Notify adds to
 * m_Queue and may set the completion code; GetEvent takes events out, while WaitForCompletion
 * reads the code without consuming it. One mutex guards all the state, and m_evChanged wakes both
 * kinds of waiter. BeginStream has to come before BeginRun, because it clears the previous
 * completion.
 */
#include "graph_events.h"

#include <algorithm>
#include <chrono>

void CGraphEvents::BeginStream(LONG cRenderers)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_cRenderers = cRenderers;
    m_Completed.clear();
    m_lCompletion = 0;
}

void CGraphEvents::BeginRun()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bRunning = true;
}

void CGraphEvents::EndRun()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bRunning = false;
    // Waiters in GetEvent wake too, but their condition ignores m_bRunning, so they go on waiting.
    m_evChanged.notify_all();
}

// Called with m_Lock held. The first code stays until the next BeginStream, so an abort after
// EC_COMPLETE does not replace it.
void CGraphEvents::Complete(LONG lCode)
{
    if (m_lCompletion == 0) {
        m_lCompletion = lCode;
    }
}

HRESULT CGraphEvents::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    try {
        if (EventCode == EC_COMPLETE) {
            // One EC_COMPLETE per renderer counts; the host sees one for the graph.
            if (std::find(m_Completed.begin(), m_Completed.end(), EventParam2) != m_Completed.end()) {
                return S_OK;
            }
            m_Completed.push_back(EventParam2);
            // With three renderers, the first two distinct EventParam2 values return here and the
            // third queues the single event. After an abort, EC_COMPLETE queues nothing more.
            if (static_cast<LONG>(m_Completed.size()) < m_cRenderers || m_lCompletion != 0) {
                return S_OK;
            }
            m_Queue.push_back({EC_COMPLETE, S_OK, 0});
            Complete(EC_COMPLETE);
        } else {
            m_Queue.push_back({EventCode, EventParam1, EventParam2});
            if (EventCode == EC_ERRORABORT || EventCode == EC_USERABORT) {
                Complete(EventCode);
            }
        }
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
    m_evChanged.notify_all();
    return S_OK;
}

template <typename Done>
bool CGraphEvents::WaitFor(std::unique_lock<std::mutex> &lock, LONG msTimeout, Done done)
{
    if (msTimeout < 0) {
        m_evChanged.wait(lock, done);
        return true;
    }
    // A timeout of 0 tests done() without waiting for an event.
    return m_evChanged.wait_for(lock, std::chrono::milliseconds(msTimeout), done);
}

HRESULT CGraphEvents::GetEvent(LONG *plEventCode, LONG_PTR *plParam1, LONG_PTR *plParam2, LONG msTimeout)
{
    if (plEventCode == nullptr || plParam1 == nullptr || plParam2 == nullptr) {
        return E_POINTER;
    }
    *plEventCode = 0;
    *plParam1 = 0;
    *plParam2 = 0;
    std::unique_lock<std::mutex> lock(m_Lock);
    if (!WaitFor(lock, msTimeout, [this] { return !m_Queue.empty(); })) {
        return E_ABORT;
    }
    const Event event = m_Queue.front();
    m_Queue.pop_front();
    *plEventCode = event.lCode;
    *plParam1 = event.lParam1;
    *plParam2 = event.lParam2;
    return S_OK;
}

HRESULT CGraphEvents::WaitForCompletion(LONG msTimeout, LONG *pEvCode)
{
    if (pEvCode == nullptr) {
        return E_POINTER;
    }
    *pEvCode = 0;
    std::unique_lock<std::mutex> lock(m_Lock);
    if (!WaitFor(lock, msTimeout, [this] { return m_lCompletion != 0 || !m_bRunning; })) {
        return E_ABORT;
    }
    // A recorded completion is reported even after EndRun; this branch is for a graph that is not
    // running and has none.
    if (m_lCompletion == 0) {
        return VFW_E_WRONG_STATE;
    }
    *pEvCode = m_lCompletion;
    return S_OK;
}
