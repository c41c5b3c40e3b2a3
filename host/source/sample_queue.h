// A bounded first-in first-out queue of filled media samples between the
// source's reading thread and its delivery thread. The ring is sized once when
// streaming starts; pushing and popping allocate nothing. Each side is woken
// only when the other has something for it: the reader, once it has filled
// every buffer, sleeps until the queue has drained to its low mark and then
// refills several buffers per wake-up instead of one.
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
    // Empties the queue and makes room for nCapacity entries. WaitForRoom sleeps
    // while nHighMark or more entries wait and returns at nLowMark or fewer.
    void Reset(size_t nCapacity, size_t nHighMark, size_t nLowMark);
    // Waits while the queue is full.
    void Push(CQueuedSample item);
    // Waits while the queue is empty.
    CQueuedSample Pop();
    // Waits, once the queue holds its high mark, until it has drained to its low
    // mark or Interrupt is called.
    void WaitForRoom();
    // Releases WaitForRoom now and from now on, until the next Reset.
    void Interrupt();

private:
    std::mutex m_lock;
    std::condition_variable m_cvFilled;
    std::condition_variable m_cvRoom;
    std::vector<CQueuedSample> m_ring;
    size_t m_nHead = 0;
    size_t m_nCount = 0;
    size_t m_nHighMark = 0;
    size_t m_nLowMark = 0;
    bool m_bInterrupted = false;
};
