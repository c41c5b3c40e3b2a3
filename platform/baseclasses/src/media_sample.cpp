#include <qbase/media_type.h>
#include <qbase/mem_allocator.h>

CMediaSample::CMediaSample(LPCTSTR pName, CBaseAllocator *pAllocator, HRESULT *phr, LPBYTE pBuffer, LONG length)
    : m_pName(pName), m_dwFlags(0), m_pBuffer(pBuffer), m_lActual(length), m_cbBuffer(length), m_pAllocator(pAllocator),
      m_pNext(nullptr), m_Start(0), m_End(0), m_MediaStart(0), m_MediaEnd(0), m_pMediaType(nullptr), m_cRef(0)
{
    if (length < 0 && phr != nullptr) {
        *phr = VFW_E_BUFFER_OVERFLOW;
    }
}

CMediaSample::~CMediaSample() { DeleteMediaType(m_pMediaType); }

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void **ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IMediaSample) || IsEqualIID(riid, IID_IUnknown)) {
        return GetInterface(static_cast<IMediaSample *>(this), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() { return static_cast<ULONG>(++m_cRef); }

STDMETHODIMP_(ULONG) CMediaSample::Release()
{
    const LONG lRef = --m_cRef;
    if (lRef == 0) {
        // The reset must come before ReleaseBuffer: after that call another thread may already own
        // this sample, or the allocator may have deleted it. For the same reason the result comes
        // from the local lRef and not from a member.
        ResetProperties();
        m_pAllocator->ReleaseBuffer(this);
    }
    return static_cast<ULONG>(lRef);
}

void CMediaSample::ResetProperties()
{
    // Clearing the flags is enough to invalidate the times; their old values stay in the members
    // but are no longer reported.
    m_dwFlags = 0;
    m_lActual = m_cbBuffer;
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
}

// Points the sample at other memory, whose whole length then counts as valid data. The previous
// buffer is not freed here, and a negative length changes nothing.
HRESULT CMediaSample::SetPointer(BYTE *ptr, LONG cBytes)
{
    if (cBytes < 0) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    m_pBuffer = ptr;
    m_cbBuffer = cBytes;
    m_lActual = cBytes;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE **ppBuffer)
{
    CheckPointer(ppBuffer, E_POINTER);
    *ppBuffer = m_pBuffer;
    return NOERROR;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() { return m_cbBuffer; }

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd)
{
    if ((m_dwFlags & Sample_TimeValid) == 0) {
        return VFW_E_SAMPLE_TIME_NOT_SET;
    }
    CheckPointer(pTimeStart, E_POINTER);
    CheckPointer(pTimeEnd, E_POINTER);
    *pTimeStart = m_Start;
    // With no stop time the end is given as start plus one: a start of 1000 yields 1001. The
    // success code VFW_S_NO_STOP_TIME tells the caller that this end is not a real one.
    if ((m_dwFlags & Sample_StopValid) == 0) {
        *pTimeEnd = m_Start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pTimeEnd = m_End;
    return NOERROR;
}

// A null start invalidates both times. A null end keeps the new start but clears the stop bit, so
// an end left from an earlier call cannot be reported with it.
STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd)
{
    if (pTimeStart == nullptr) {
        m_dwFlags &= ~static_cast<DWORD>(Sample_TimeValid | Sample_StopValid);
        return NOERROR;
    }
    m_Start = *pTimeStart;
    m_dwFlags |= Sample_TimeValid;
    if (pTimeEnd == nullptr) {
        m_dwFlags &= ~static_cast<DWORD>(Sample_StopValid);
    } else {
        m_End = *pTimeEnd;
        m_dwFlags |= Sample_StopValid;
    }
    return NOERROR;
}

STDMETHODIMP CMediaSample::IsSyncPoint() { return (m_dwFlags & Sample_SyncPoint) != 0 ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL bIsSyncPoint)
{
    m_dwFlags = bIsSyncPoint ? (m_dwFlags | Sample_SyncPoint) : (m_dwFlags & ~static_cast<DWORD>(Sample_SyncPoint));
    return NOERROR;
}

STDMETHODIMP CMediaSample::IsPreroll() { return (m_dwFlags & Sample_Preroll) != 0 ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetPreroll(BOOL bIsPreroll)
{
    m_dwFlags = bIsPreroll ? (m_dwFlags | Sample_Preroll) : (m_dwFlags & ~static_cast<DWORD>(Sample_Preroll));
    return NOERROR;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() { return m_lActual; }

STDMETHODIMP CMediaSample::SetActualDataLength(LONG lLen)
{
    // Zero is accepted and marks an empty sample; the upper limit is the buffer size, not the
    // previous data length.
    if (lLen < 0 || lLen > m_cbBuffer) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    m_lActual = lLen;
    return NOERROR;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE **ppMediaType)
{
    CheckPointer(ppMediaType, E_POINTER);
    *ppMediaType = nullptr;
    // S_FALSE with a null pointer means that no type is attached. Otherwise the caller gets its
    // own copy and frees it with DeleteMediaType.
    if ((m_dwFlags & Sample_TypeChanged) == 0) {
        return S_FALSE;
    }
    *ppMediaType = CreateMediaType(m_pMediaType);
    return *ppMediaType == nullptr ? E_OUTOFMEMORY : NOERROR;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE *pMediaType)
{
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
    if (pMediaType == nullptr) {
        m_dwFlags &= ~static_cast<DWORD>(Sample_TypeChanged);
        return NOERROR;
    }
    m_pMediaType = CreateMediaType(pMediaType);
    // The old type is already gone here, so the bit is cleared as well; otherwise GetMediaType
    // would try to copy a null type.
    if (m_pMediaType == nullptr) {
        m_dwFlags &= ~static_cast<DWORD>(Sample_TypeChanged);
        return E_OUTOFMEMORY;
    }
    m_dwFlags |= Sample_TypeChanged;
    return NOERROR;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() { return (m_dwFlags & Sample_Discontinuity) != 0 ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL bDiscontinuity)
{
    m_dwFlags =
        bDiscontinuity ? (m_dwFlags | Sample_Discontinuity) : (m_dwFlags & ~static_cast<DWORD>(Sample_Discontinuity));
    return NOERROR;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd)
{
    CheckPointer(pTimeStart, E_POINTER);
    CheckPointer(pTimeEnd, E_POINTER);
    if ((m_dwFlags & Sample_MediaTimeValid) == 0) {
        return VFW_E_MEDIA_TIME_NOT_SET;
    }
    *pTimeStart = m_MediaStart;
    *pTimeEnd = m_MediaEnd;
    return NOERROR;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd)
{
    if (pTimeStart == nullptr) {
        m_dwFlags &= ~static_cast<DWORD>(Sample_MediaTimeValid);
        return NOERROR;
    }
    // Unlike SetTime, this needs both ends. The check precedes the writes, so a missing end leaves
    // the earlier media times in place.
    CheckPointer(pTimeEnd, E_POINTER);
    m_MediaStart = *pTimeStart;
    m_MediaEnd = *pTimeEnd;
    m_dwFlags |= Sample_MediaTimeValid;
    return NOERROR;
}
