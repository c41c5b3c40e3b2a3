// CBaseInputPin: an input pin with IMemInputPin (allocator negotiation,
// Receive, ReceiveMultiple), flushing and the streaming-state check.
#pragma once

#include "base_pin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCTSTR pObjectName, CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    // IMemInputPin. GetAllocator creates a CMemAllocator on first use;
    // NotifyAllocator keeps the allocator the upstream pin chose.
    STDMETHODIMP GetAllocator(IMemAllocator **ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator *pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES *pProps) override;
    // Checks the streaming state and a changed media type carried by the
    // sample; a derived pin processes the sample after this succeeds.
    STDMETHODIMP Receive(IMediaSample *pSample) override;
    // Receive for each sample in turn, stopping at the first result other than S_OK.
    STDMETHODIMP ReceiveMultiple(IMediaSample **pSamples, LONG nSamples, LONG *nSamplesProcessed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    // IPin flushing: sets and clears the flushing flag (EndFlush also clears
    // a run-time error).
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // Clears the run-time error and decommits the allocator; VFW_E_NO_ALLOCATOR
    // when the pin has none.
    HRESULT Inactive() override;
    // Releases the allocator (decommitted first).
    HRESULT BreakConnect() override;

    // VFW_E_WRONG_STATE when the filter is stopped, S_FALSE while flushing,
    // VFW_E_RUNTIME_ERROR after a run-time error, else S_OK.
    virtual HRESULT CheckStreaming();

    BOOL IsReadOnly() const { return m_bReadOnly; }
    BOOL IsFlushing() const { return m_bFlushing; }

protected:
    IMemAllocator *m_pAllocator;
    BYTE m_bReadOnly;
    BYTE m_bFlushing;
};
