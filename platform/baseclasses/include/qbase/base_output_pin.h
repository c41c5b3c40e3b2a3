// CBaseOutputPin: an output pin that delivers samples to an IMemInputPin
// through an allocator agreed at connection.
//
// A source pushes from its own thread:
//     IMediaSample *pSample;
//     GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);   // blocks for a free buffer
//     pSample->GetPointer(&p); ...fill...; pSample->SetActualDataLength(cb);
//     Deliver(pSample); pSample->Release();
//     ... DeliverEndOfStream();
// GetDeliveryBuffer fails with VFW_E_NOT_COMMITTED once the filter stops.
#pragma once

#include "base_pin.h"

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName);
    ~CBaseOutputPin() override;

    // Requires an IMemInputPin on the receiving pin.
    HRESULT CheckConnect(IPin *pPin) override;
    // Decides the allocator with the connected input pin.
    HRESULT CompleteConnect(IPin *pReceivePin) override;
    // Releases the allocator (decommitted first) and the IMemInputPin.
    HRESULT BreakConnect() override;

    // Commit and decommit the allocator; VFW_E_NO_ALLOCATOR without one.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The input pin's allocator if it has one and it accepts our buffer
    // sizes, else our own CMemAllocator; the input pin is told the choice.
    virtual HRESULT DecideAllocator(IMemInputPin *pPin, IMemAllocator **ppAlloc);
    // Sets the allocator's properties; ppropInputRequest holds the input
    // pin's requirements (cbAlign at least 1).
    virtual HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *ppropInputRequest) = 0;
    virtual HRESULT InitAllocator(IMemAllocator **ppAlloc);

    virtual HRESULT GetDeliveryBuffer(IMediaSample **ppSample, REFERENCE_TIME *pStartTime, REFERENCE_TIME *pEndTime,
                                      DWORD dwFlags);
    virtual HRESULT Deliver(IMediaSample *pSample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // Input-side IPin calls make no sense on an output pin: E_UNEXPECTED.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

protected:
    IMemAllocator *m_pAllocator;
    IMemInputPin *m_pInputPin;
};
