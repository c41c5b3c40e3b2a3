// CMediaSample, CBaseAllocator and CMemAllocator: fixed-count pools of
// buffers handed out as IMediaSample.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "base_object.h"

class CBaseAllocator;

// A sample of an allocator's pool. The last Release returns it to its
// allocator rather than deleting it.
class CMediaSample : public IMediaSample {
public:
    CMediaSample(LPCTSTR pName, CBaseAllocator *pAllocator, HRESULT *phr, LPBYTE pBuffer = nullptr, LONG length = 0);
    CMediaSample(const CMediaSample &) = delete;
    CMediaSample &operator=(const CMediaSample &) = delete;
    virtual ~CMediaSample();

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    HRESULT SetPointer(BYTE *ptr, LONG cBytes);

    STDMETHODIMP GetPointer(BYTE **ppBuffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    // VFW_E_BUFFER_OVERFLOW for a negative length or one beyond the buffer.
    STDMETHODIMP SetActualDataLength(LONG lLen) override;
    // S_FALSE and NULL when the type did not change; else a task-memory copy.
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE **ppMediaType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE *pMediaType) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd) override;

protected:
    enum : DWORD {
        Sample_SyncPoint = 0x01,
        Sample_Preroll = 0x02,
        Sample_Discontinuity = 0x04,
        Sample_TypeChanged = 0x08,
        Sample_TimeValid = 0x10,
        Sample_MediaTimeValid = 0x20,
        Sample_StopValid = 0x100,
    };

    // Clears the per-use properties before the sample goes back to the pool.
    void ResetProperties();

    LPCTSTR m_pName;
    DWORD m_dwFlags;
    LPBYTE m_pBuffer;
    LONG m_lActual;
    LONG m_cbBuffer;
    CBaseAllocator *m_pAllocator;
    CMediaSample *m_pNext;
    REFERENCE_TIME m_Start;
    REFERENCE_TIME m_End;
    LONGLONG m_MediaStart;
    LONGLONG m_MediaEnd;
    AM_MEDIA_TYPE *m_pMediaType;
    std::atomic<LONG> m_cRef;

    friend class CBaseAllocator;
    friend class CMemAllocator;
};

// The pool protocol: SetProperties while decommitted, Commit allocates,
// GetBuffer waits for a free sample (fails with VFW_E_NOT_COMMITTED once
// decommitted), Decommit calls Free once the last sample is back. Each sample
// handed out holds a reference on the allocator.
class CBaseAllocator : public CUnknown, public IMemAllocator {
public:
    CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT *phr);
    ~CBaseAllocator() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES *pProps) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample **ppBuffer, REFERENCE_TIME *pStartTime, REFERENCE_TIME *pEndTime,
                           DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample *pBuffer) override;

protected:
    // Called with m_Lock held. Alloc creates the pool's samples (S_FALSE when
    // the existing pool still fits the properties); Free drops them once all
    // are back.
    virtual HRESULT Alloc();
    virtual void Free() = 0;

    // The free list.
    void PushFree(CMediaSample *pSample);
    CMediaSample *PopFree();

    std::mutex m_Lock;
    std::condition_variable m_evFree;
    CMediaSample *m_pFree;
    LONG m_lFree;
    LONG m_lAllocated;
    LONG m_lCount;
    LONG m_lSize;
    LONG m_lAlignment;
    LONG m_lPrefix;
    BOOL m_bChanged;
    BOOL m_bCommitted;
    BOOL m_bDecommitInProgress;
};

// Buffers in one block of memory, each aligned and with its prefix in front.
// The memory stays across Decommit and Commit; it is freed when the
// properties change or the allocator is destroyed.
class CMemAllocator : public CBaseAllocator {
public:
    CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT *phr);
    ~CMemAllocator() override;

    static CUnknown *CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT *phr);

    // Rounds the buffer size up so that prefix + buffer is a multiple of the
    // alignment; VFW_E_BADALIGN for an alignment that is not a power of two,
    // E_INVALIDARG for negative or overflowing sizes.
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual) override;

protected:
    HRESULT Alloc() override;
    void Free() override;
    void ReallyFree();

    LPBYTE m_pBuffer;
};

// A new CMemAllocator with one reference.
HRESULT CreateMemoryAllocator(IMemAllocator **ppAllocator);
