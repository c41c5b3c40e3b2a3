#include "host/source/sample_queue.h"

void CSampleQueue::Reset(size_t nCapacity, size_t nHighMark, size_t nLowMark)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ring.assign(nCapacity, CQueuedSample{});
    m_nHead = 0;
    m_nCount = 0;
    m_nHighMark = nHighMark;
    m_nLowMark = nLowMark;
    m_bInterrupted = false;
}

void CSampleQueue::Push(CQueuedSample item)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_cvRoom.wait(lock, [this] { return m_nCount < m_ring.size(); });
    m_ring[(m_nHead + m_nCount) % m_ring.size()] = item;
    ++m_nCount;
    m_cvFilled.notify_one();
}

CQueuedSample CSampleQueue::Pop()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_cvFilled.wait(lock, [this] { return m_nCount > 0; });
    const CQueuedSample item = m_ring[m_nHead];
    m_nHead = (m_nHead + 1) % m_ring.size();
    --m_nCount;
    // The reader waits either for one free entry (Push) or for the low mark; in
    // between it is not woken. A notification nobody waits for costs no system call.
    if (m_nCount <= m_nLowMark || m_nCount + 1 == m_ring.size()) {
        m_cvRoom.notify_one();
    }
    return item;
}

void CSampleQueue::WaitForRoom()
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_nCount < m_nHighMark) {
        return;
    }
    m_cvRoom.wait(lock, [this] { return m_nCount <= m_nLowMark || m_bInterrupted; });
}

void CSampleQueue::Interrupt()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bInterrupted = true;
    m_cvRoom.notify_all();
}
