// A bounded first-in first-out queue of filled media samples between the
// source's reading thread and its delivery thread. The ring is sized once when
// streaming starts; pushing and popping allocate nothing.
#pragma once

#include <qds/interfaces.h>

#include <condition_variable>
#include <mutex>
#include <vector>

struct CQueuedSample {
    IMediaSample *pSample = nullptr; // one reference, handed over; null for the end
    HRESULT hrEnd = S_OK;            // with no sample: S_FALSE at the end of the input, else the failure
};

class CSampleQueue {
public:
    // Empties the queue and makes room for nCapacity entries.
    void Reset(size_t nCapacity);
    // Waits while the queue is full.
    void Push(CQueuedSample item);
    // Waits while the queue is empty.
    CQueuedSample Pop();

private:
    std::mutex m_lock;
    std::condition_variable m_cvChanged;
    std::vector<CQueuedSample> m_ring;
    size_t m_nHead = 0;
    size_t m_nCount = 0;
};
