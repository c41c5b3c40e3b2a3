#include "host/source/sample_queue.h"

void CSampleQueue::Reset(size_t nCapacity)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ring.assign(nCapacity, CQueuedSample{});
    m_nHead = 0;
    m_nCount = 0;
}

void CSampleQueue::Push(CQueuedSample item)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_cvChanged.wait(lock, [this] { return m_nCount < m_ring.size(); });
    m_ring[(m_nHead + m_nCount) % m_ring.size()] = item;
    ++m_nCount;
    m_cvChanged.notify_all();
}

CQueuedSample CSampleQueue::Pop()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_cvChanged.wait(lock, [this] { return m_nCount > 0; });
    const CQueuedSample item = m_ring[m_nHead];
    m_nHead = (m_nHead + 1) % m_ring.size();
    --m_nCount;
    m_cvChanged.notify_all();
    return item;
}
