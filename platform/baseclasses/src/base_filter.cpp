/*
 * Moves a filter between stopped, paused and running and passes each change on to its connected
 * pins. Leaving the stopped state calls Active on them, starting to run calls Run, and Stop calls
 * Inactive; m_State is written only after the pins have been called. State, clock, graph and name
 * change under m_pLock, which the creator supplies. The clock is held with a reference, while
 * JoinFilterGraph stores the graph and the event sink without one. NotifyEvent depends on that
 * sink, so it reports nothing until the filter has joined a graph that offers one.
 */
#include <qbase/base_filter.h>

#include <new>

#include <qrt/com.h>

#include <qbase/base_pin.h>
#include <qbase/enum_pins.h>

#include "wide_string.h"

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec *pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk), m_State(State_Stopped), m_pClock(nullptr), m_tStart(0), m_clsid(clsid), m_pLock(pLock),
      m_pName(nullptr), m_pGraph(nullptr), m_pSink(nullptr)
{}

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec *pLock, REFCLSID clsid, HRESULT *)
    : CBaseFilter(pName, pUnk, pLock, clsid)
{}

CBaseFilter::~CBaseFilter()
{
    delete[] m_pName;
    if (m_pClock != nullptr) {
        m_pClock->Release();
    }
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IBaseFilter)) {
        return GetInterface(static_cast<IBaseFilter *>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IMediaFilter)) {
        return GetInterface(static_cast<IMediaFilter *>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IPersist)) {
        return GetInterface(static_cast<IPersist *>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IAMovieSetup)) {
        return GetInterface(static_cast<IAMovieSetup *>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID *pClsID)
{
    CheckPointer(pClsID, E_POINTER);
    *pClsID = m_clsid;
    return NOERROR;
}

// The timeout is ignored: Stop, Pause and Run finish their change before they return, so there is
// no intermediate state to wait for.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE *State)
{
    CheckPointer(State, E_POINTER);
    *State = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock *pClock)
{
    CAutoLock cObjectLock(m_pLock);
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot drop its last reference in between.
    if (pClock != nullptr) {
        pClock->AddRef();
    }
    if (m_pClock != nullptr) {
        m_pClock->Release();
    }
    m_pClock = pClock;
    return NOERROR;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock **pClock)
{
    CheckPointer(pClock, E_POINTER);
    CAutoLock cObjectLock(m_pLock);
    *pClock = m_pClock;
    if (m_pClock != nullptr) {
        m_pClock->AddRef();
    }
    return NOERROR;
}

// A failing pin does not end the loop: the remaining connected pins still get Inactive, the filter
// ends up stopped in any case, and the first failure is returned. If pin 0 succeeds, pin 1 gives
// VFW_E_NO_ALLOCATOR and pin 2 another error, the caller sees VFW_E_NO_ALLOCATOR.
STDMETHODIMP CBaseFilter::Stop()
{
    CAutoLock cObjectLock(m_pLock);
    HRESULT hr = NOERROR;
    if (m_State != State_Stopped) {
        const int cPins = GetPinCount();
        for (int c = 0; c < cPins; c++) {
            CBasePin *pPin = GetPin(c);
            if (pPin == nullptr || !pPin->IsConnected()) {
                continue;
            }
            const HRESULT hrTmp = pPin->Inactive();
            if (FAILED(hrTmp) && SUCCEEDED(hr)) {
                hr = hrTmp;
            }
        }
    }
    m_State = State_Stopped;
    return hr;
}

STDMETHODIMP CBaseFilter::Pause()
{
    CAutoLock cObjectLock(m_pLock);
    // Pins are activated only when coming from stopped; from running, just the state changes.
    if (m_State == State_Stopped) {
        const int cPins = GetPinCount();
        for (int c = 0; c < cPins; c++) {
            CBasePin *pPin = GetPin(c);
            if (pPin == nullptr || !pPin->IsConnected()) {
                continue;
            }
            const HRESULT hr = pPin->Active();
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock cObjectLock(m_pLock);
    // Stored before any pin is called, because StreamTime subtracts it and a pin may ask for the
    // time as soon as it is started.
    m_tStart = tStart;
    if (m_State == State_Stopped) {
        // Running is reached through paused, so the pins get Active before Run. Pause takes
        // m_pLock a second time on this thread, which requires a re-entrant lock.
        const HRESULT hr = Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (m_State != State_Running) {
        const int cPins = GetPinCount();
        for (int c = 0; c < cPins; c++) {
            CBasePin *pPin = GetPin(c);
            if (pPin == nullptr || !pPin->IsConnected()) {
                continue;
            }
            const HRESULT hr = pPin->Run(tStart);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

// Clock time minus the start time last given to Run, in units of 100 ns: a clock at 50,000,000 and
// a start of 30,000,000 give 20,000,000, two seconds into the stream.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME &rtStream)
{
    if (m_pClock == nullptr) {
        return VFW_E_NO_CLOCK;
    }
    const HRESULT hr = m_pClock->GetTime(&rtStream);
    if (FAILED(hr)) {
        return hr;
    }
    rtStream -= m_tStart;
    return S_OK;
}

BOOL CBaseFilter::IsActive()
{
    CAutoLock cObjectLock(m_pLock);
    return m_State != State_Stopped;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins **ppEnum)
{
    CheckPointer(ppEnum, E_POINTER);
    *ppEnum = new (std::nothrow) CEnumPins(this);
    return *ppEnum == nullptr ? E_OUTOFMEMORY : NOERROR;
}

// Id is compared with the pin names, which CBasePin::QueryId hands out as ids; with duplicate
// names the first pin wins. The caller owns the returned reference.
STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin **ppPin)
{
    CheckPointer(ppPin, E_POINTER);
    *ppPin = nullptr;
    CheckPointer(Id, E_POINTER);
    CAutoLock cObjectLock(m_pLock);
    const int cPins = GetPinCount();
    for (int c = 0; c < cPins; c++) {
        CBasePin *pPin = GetPin(c);
        if (pPin != nullptr && WideEqual(pPin->Name(), Id)) {
            *ppPin = pPin;
            pPin->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO *pInfo)
{
    CheckPointer(pInfo, E_POINTER);
    WideCopyTruncate(pInfo->achName, MAX_FILTER_NAME, m_pName);
    pInfo->pGraph = m_pGraph;
    if (m_pGraph != nullptr) {
        m_pGraph->AddRef();
    }
    return NOERROR;
}

// A null graph detaches the filter from graph and sink. The name is copied last, so E_OUTOFMEMORY
// leaves the filter attached to the new graph but without a name.
STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph *pGraph, LPCWSTR pName)
{
    CAutoLock cObjectLock(m_pLock);
    m_pGraph = pGraph;
    m_pSink = nullptr;
    if (m_pGraph != nullptr) {
        IMediaEventSink *pSink = nullptr;
        if (SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void **>(&pSink)))) {
            // A weak reference, like the graph itself: the graph holds the filter.
            m_pSink = pSink;
            pSink->Release();
        }
    }
    delete[] m_pName;
    m_pName = nullptr;
    if (pName != nullptr) {
        m_pName = WideDuplicate(pName);
        if (m_pName == nullptr) {
            return E_OUTOFMEMORY;
        }
    }
    return NOERROR;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR *pVendorInfo)
{
    CheckPointer(pVendorInfo, E_POINTER);
    *pVendorInfo = nullptr;
    return E_NOTIMPL;
}

// For EC_COMPLETE the second parameter is replaced by this filter's IBaseFilter pointer, which
// tells the graph who has finished; other events go out as given.
HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    IMediaEventSink *pSink = m_pSink;
    if (pSink == nullptr) {
        return E_NOTIMPL;
    }
    if (EventCode == EC_COMPLETE) {
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter *>(this));
    }
    return pSink->Notify(EventCode, EventParam1, EventParam2);
}

namespace {

HRESULT RegisterSetupData(const AMOVIESETUP_FILTER *pSetup, BOOL bRegister)
{
    // S_FALSE is a success code: a filter without a setup record has nothing to register and does
    // not fail.
    if (pSetup == nullptr) {
        return S_FALSE;
    }
    IFilterMapper2 *pMapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void **>(&pMapper));
    if (FAILED(hr)) {
        return hr;
    }
    hr = AMovieSetupRegisterFilter2(pSetup, pMapper, bRegister);
    pMapper->Release();
    return hr;
}

} // namespace

STDMETHODIMP CBaseFilter::Register() { return RegisterSetupData(GetSetupData(), TRUE); }

STDMETHODIMP CBaseFilter::Unregister() { return RegisterSetupData(GetSetupData(), FALSE); }
