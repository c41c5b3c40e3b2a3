// CBaseFilter: the filter half of IBaseFilter/IMediaFilter/IPersist and
// IAMovieSetup, with the three filter states and the graph's event sink.
#pragma once

#include "base_object.h"
#include "crit_sec.h"
#include "setup.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    // pLock is the filter's object lock, held for every state change and
    // connection; the filter does not own it.
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec *pLock, REFCLSID clsid);
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec *pLock, REFCLSID clsid, HRESULT *phr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID *pClsID) override;

    // IMediaFilter
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE *State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock *pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock **pClock) override;
    // Stop makes every connected pin inactive when the filter is not stopped
    // and keeps the first failure; Pause makes them active when leaving the
    // stopped state; Run pauses first when stopped and runs each connected pin.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins **ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin **ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO *pInfo) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph *pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR *pVendorInfo) override;

    // IAMovieSetup: register or unregister GetSetupData() with the filter mapper.
    STDMETHODIMP Register() override;
    STDMETHODIMP Unregister() override;

    // Stream time: the clock's time less the start time; VFW_E_NO_CLOCK without one.
    virtual HRESULT StreamTime(REFERENCE_TIME &rtStream);
    BOOL IsActive();
    BOOL IsStopped() { return m_State == State_Stopped; }
    FILTER_STATE State() const { return m_State; }
    CCritSec *FilterLock() const { return m_pLock; }

    // Sends an event to the graph; for EC_COMPLETE the second parameter
    // becomes this filter. E_NOTIMPL when the filter is in no graph.
    HRESULT NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
    IFilterGraph *GetFilterGraph() { return m_pGraph; }

    // The pins, returned without a reference added.
    virtual int GetPinCount() = 0;
    virtual CBasePin *GetPin(int n) = 0;

    virtual const AMOVIESETUP_FILTER *GetSetupData() { return nullptr; }

protected:
    FILTER_STATE m_State;
    IReferenceClock *m_pClock;
    REFERENCE_TIME m_tStart;
    CLSID m_clsid;
    CCritSec *m_pLock;
    WCHAR *m_pName;
    // The graph and its event sink are weak references: the graph holds the filter.
    IFilterGraph *m_pGraph;
    IMediaEventSink *m_pSink;

    friend class CBasePin;
};
