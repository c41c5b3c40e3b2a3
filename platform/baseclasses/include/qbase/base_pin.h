// CBasePin: IPin with the connection protocol, the media type of the
// connection and the streaming flags shared by input and output pins.
#pragma once

#include "base_filter.h"
#include "media_type.h"

class CBasePin : public CUnknown, public IPin {
public:
    // The pin counts its references on its filter (and so on the filter's
    // owner); pLock is the filter's object lock; pName is copied.
    CBasePin(LPCTSTR pObjectName, CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName,
             PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin. Connect is the output side: it agrees a media type with the
    // receiving pin. ReceiveConnection is the input side: under the lock it
    // runs CheckConnect, CheckMediaType (any result other than S_OK refuses the
    // type; E_FAIL and E_INVALIDARG become VFW_E_TYPE_NOT_ACCEPTED), stores the
    // connector, SetMediaType and CompleteConnect; when one of the last two
    // fails it releases the connector, calls BreakConnect and returns the failure.
    STDMETHODIMP Connect(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP ReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin **pPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO *pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION *pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR *Id) override;
    // CheckMediaType alone; a failure becomes S_FALSE.
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes **ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin **apPin, ULONG *nPin) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    BOOL IsConnected() const { return m_Connected != nullptr; }
    IPin *GetConnected() const { return m_Connected; }
    BOOL IsStopped() const { return m_pFilter->m_State == State_Stopped; }
    LPWSTR Name() const { return m_pName; }
    CMediaType &CurrentMediaType() { return m_mt; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    double CurrentRate() const { return m_dRate; }
    BOOL CanReconnectWhenActive() const { return m_bCanReconnectWhenActive; }
    void SetReconnectWhenActive(BOOL bCanReconnect) { m_bCanReconnectWhenActive = bCanReconnect; }

    // Releases the connection without the stopped-state test of Disconnect.
    HRESULT DisconnectInternal();

    // State changes of the filter, passed to each connected pin.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME tStart);

    // Connection steps a derived pin overrides.
    virtual HRESULT CheckMediaType(const CMediaType *pmt) = 0;
    virtual HRESULT SetMediaType(const CMediaType *pmt);
    virtual HRESULT CheckConnect(IPin *pPin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin *pReceivePin);
    // The pin's preferred types, in order; VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(int iPosition, CMediaType *pMediaType);

protected:
    // Output side of Connect: tries pmt when it is complete, otherwise the
    // types of both pins (the receiver's first, or ours when m_bTryMyTypesFirst).
    virtual HRESULT AgreeMediaType(IPin *pReceivePin, const CMediaType *pmt);
    virtual HRESULT AttemptConnection(IPin *pReceivePin, const CMediaType *pmt);
    virtual HRESULT TryMediaTypes(IPin *pReceivePin, const CMediaType *pmt, IEnumMediaTypes *pEnum);
    // Decommits and releases the allocator *ppAllocator holds, if any, when a
    // connection breaks; a failed decommit keeps it.
    static HRESULT ReleaseAllocator(IMemAllocator **ppAllocator);

    WCHAR *m_pName;
    IPin *m_Connected;
    PIN_DIRECTION m_dir;
    CCritSec *m_pLock;
    bool m_bRunTimeError;
    BOOL m_bCanReconnectWhenActive;
    bool m_bTryMyTypesFirst;
    CBaseFilter *m_pFilter;
    CMediaType m_mt;
    REFERENCE_TIME m_tStart;
    REFERENCE_TIME m_tStop;
    double m_dRate;
};
