#include <qbase/mem_allocator.h>

#include <limits>
#include <new>

CBaseAllocator::CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT *phr)
    : CUnknown(pName, pUnk, phr), m_pFree(nullptr), m_lFree(0), m_lAllocated(0), m_lCount(0), m_lSize(0),
      m_lAlignment(0), m_lPrefix(0), m_bChanged(FALSE), m_bCommitted(FALSE), m_bDecommitInProgress(FALSE)
{}

CBaseAllocator::~CBaseAllocator() = default;

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IMemAllocator)) {
        return GetInterface(static_cast<IMemAllocator *>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual)
{
    CheckPointer(pRequest, E_POINTER);
    CheckPointer(pActual, E_POINTER);
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_bCommitted) {
        return VFW_E_ALREADY_COMMITTED;
    }
    // Samples still in use point into the current block. Refusing new properties until all are
    // back lets a later Alloc replace that block.
    if (m_lAllocated != m_lFree) {
        return VFW_E_BUFFERS_OUTSTANDING;
    }
    m_lCount = pRequest->cBuffers;
    m_lSize = pRequest->cbBuffer;
    m_lAlignment = pRequest->cbAlign;
    m_lPrefix = pRequest->cbPrefix;
    m_bChanged = TRUE;
    *pActual = *pRequest;
    return NOERROR;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES *pProps)
{
    CheckPointer(pProps, E_POINTER);
    std::lock_guard<std::mutex> lock(m_Lock);
    pProps->cBuffers = m_lCount;
    pProps->cbBuffer = m_lSize;
    pProps->cbAlign = m_lAlignment;
    pProps->cbPrefix = m_lPrefix;
    return NOERROR;
}

STDMETHODIMP CBaseAllocator::Commit()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_bCommitted) {
        return NOERROR;
    }
    // A commit may come while samples of the previous one are still out; cancelling the pending
    // decommit keeps their return from calling Free on a live pool.
    m_bDecommitInProgress = FALSE;
    const HRESULT hr = Alloc();
    if (FAILED(hr)) {
        return hr;
    }
    m_bCommitted = TRUE;
    return NOERROR;
}

STDMETHODIMP CBaseAllocator::Decommit()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_bCommitted) {
        return NOERROR;
    }
    m_bCommitted = FALSE;
    // Free may run only when every sample is back; otherwise ReleaseBuffer calls it when the last
    // one returns.
    if (m_lFree == m_lAllocated) {
        Free();
    } else {
        m_bDecommitInProgress = TRUE;
    }
    // Waiters in GetBuffer now fail with VFW_E_NOT_COMMITTED.
    m_evFree.notify_all();
    return NOERROR;
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample **ppBuffer, REFERENCE_TIME *, REFERENCE_TIME *, DWORD dwFlags)
{
    CheckPointer(ppBuffer, E_POINTER);
    *ppBuffer = nullptr;
    CMediaSample *pSample = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        // Both conditions are tested again after each wake-up: a decommit may have caused it, or
        // another thread may have taken the returned sample first.
        for (;;) {
            if (!m_bCommitted) {
                return VFW_E_NOT_COMMITTED;
            }
            pSample = PopFree();
            if (pSample != nullptr) {
                break;
            }
            if ((dwFlags & AM_GBF_NOWAIT) != 0) {
                return VFW_E_TIMEOUT;
            }
            m_evFree.wait(lock);
        }
    }
    // An outstanding sample keeps its allocator alive.
    AddRef();
    // Set directly, because a pooled sample has a count of zero and now gets its first owner.
    pSample->m_cRef = 1;
    *ppBuffer = pSample;
    return NOERROR;
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample *pBuffer)
{
    CheckPointer(pBuffer, E_POINTER);
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The cast relies on the sample having come from this allocator's pool.
        PushFree(static_cast<CMediaSample *>(pBuffer));
        if (m_bDecommitInProgress && m_lFree == m_lAllocated) {
            Free();
            m_bDecommitInProgress = FALSE;
        }
        m_evFree.notify_one();
    }
    // Drops the reference taken in GetBuffer. This may destroy the allocator along with its mutex,
    // so it must come after the lock is released.
    Release();
    return NOERROR;
}

// Checks whether a pool has to be built: S_FALSE means the existing one still fits the properties,
// NOERROR that the override must allocate. A count or size of zero passes SetProperties but fails
// here, at commit.
HRESULT CBaseAllocator::Alloc()
{
    if (m_lCount <= 0 || m_lSize <= 0 || m_lAlignment <= 0) {
        return VFW_E_SIZENOTSET;
    }
    if (m_lAllocated != 0 && !m_bChanged) {
        return S_FALSE;
    }
    return NOERROR;
}

void CBaseAllocator::PushFree(CMediaSample *pSample)
{
    pSample->m_pNext = m_pFree;
    m_pFree = pSample;
    m_lFree++;
}

// Returns null when the list is empty. The list is last in, first out, so the most recently
// returned sample is lent out next.
CMediaSample *CBaseAllocator::PopFree()
{
    CMediaSample *pSample = m_pFree;
    if (pSample != nullptr) {
        m_pFree = pSample->m_pNext;
        pSample->m_pNext = nullptr;
        m_lFree--;
    }
    return pSample;
}

CMemAllocator::CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT *phr)
    : CBaseAllocator(pName, pUnk, phr), m_pBuffer(nullptr)
{}

// The memory is freed here because the base destructor could no longer reach this class's
// overrides.
CMemAllocator::~CMemAllocator()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    ReallyFree();
}

CUnknown *CALLBACK CMemAllocator::CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
{
    CUnknown *pObject = new (std::nothrow) CMemAllocator(NAME("CMemAllocator"), pUnk, phr);
    if (pObject == nullptr && phr != nullptr) {
        *phr = E_OUTOFMEMORY;
    }
    return pObject;
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual)
{
    CheckPointer(pRequest, E_POINTER);
    CheckPointer(pActual, E_POINTER);
    const LONG lAlign = pRequest->cbAlign;
    if (lAlign <= 0 || (lAlign & (lAlign - 1)) != 0) {
        return VFW_E_BADALIGN;
    }
    if (pRequest->cBuffers < 0 || pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0) {
        return E_INVALIDARG;
    }
    // prefix + buffer rounded up to the alignment, for every buffer, must fit.
    const LONGLONG llUnit =
        (static_cast<LONGLONG>(pRequest->cbPrefix) + pRequest->cbBuffer + lAlign - 1) / lAlign * lAlign;
    if (llUnit > std::numeric_limits<LONG>::max() || llUnit * pRequest->cBuffers > std::numeric_limits<LONG>::max()) {
        return E_INVALIDARG;
    }
    ALLOCATOR_PROPERTIES adjusted = *pRequest;
    adjusted.cbBuffer = static_cast<LONG>(llUnit) - pRequest->cbPrefix;
    return CBaseAllocator::SetProperties(&adjusted, pActual);
}

HRESULT CMemAllocator::Alloc()
{
    HRESULT hr = CBaseAllocator::Alloc();
    if (FAILED(hr)) {
        return hr;
    }
    // The pool from an earlier commit is kept and used again, including any samples still out.
    if (hr == S_FALSE) {
        return NOERROR;
    }
    ReallyFree();
    const LONG lUnit = m_lPrefix + m_lSize;
    const size_t cbTotal = static_cast<size_t>(lUnit) * static_cast<size_t>(m_lCount);
    // Over-allocate by one alignment step so the first buffer can be aligned.
    m_pBuffer = new (std::nothrow) BYTE[cbTotal + static_cast<size_t>(m_lAlignment)];
    if (m_pBuffer == nullptr) {
        return E_OUTOFMEMORY;
    }
    const auto uBase = reinterpret_cast<uintptr_t>(m_pBuffer);
    const auto uAlign = static_cast<uintptr_t>(m_lAlignment);
    // Aligns the data after the prefix, not the prefix itself. If uBase is 3 past a multiple of 16
    // and the prefix is 8, the offset is 16 - 11 = 5 and the data starts at 3 + 5 + 8 = 16. As the
    // unit is a multiple of the alignment, the later buffers are aligned too.
    LPBYTE pNext = m_pBuffer + ((uAlign - (uBase + static_cast<uintptr_t>(m_lPrefix)) % uAlign) % uAlign);
    for (LONG i = 0; i < m_lCount; i++, pNext += lUnit) {
        CMediaSample *pSample =
            new (std::nothrow) CMediaSample(NAME("Default memory media sample"), this, &hr, pNext + m_lPrefix, m_lSize);
        if (pSample == nullptr) {
            // Deletes the samples made so far and the block. m_bChanged is still set, so another
            // Commit starts from scratch.
            ReallyFree();
            return E_OUTOFMEMORY;
        }
        PushFree(pSample);
        m_lAllocated++;
    }
    m_bChanged = FALSE;
    return NOERROR;
}

// Does nothing, so a decommit keeps the memory and a later Commit with unchanged properties needs
// no allocation. ReallyFree does the actual freeing.
void CMemAllocator::Free() {}

// Deletes only samples on the free list, so all of them must be back before the block they point
// into goes away.
void CMemAllocator::ReallyFree()
{
    while (CMediaSample *pSample = PopFree()) {
        delete pSample;
    }
    m_lAllocated = 0;
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
}

HRESULT CreateMemoryAllocator(IMemAllocator **ppAllocator)
{
    CheckPointer(ppAllocator, E_POINTER);
    *ppAllocator = nullptr;
    HRESULT hr = S_OK;
    CUnknown *pObject = CMemAllocator::CreateInstance(nullptr, &hr);
    if (pObject == nullptr) {
        return hr;
    }
    // Holds the object during the query; if that fails, the release destroys the object, and if it
    // succeeds, the caller's reference is the one left.
    pObject->NonDelegatingAddRef();
    hr = pObject->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void **>(ppAllocator));
    pObject->NonDelegatingRelease();
    return hr;
}
