#include "filter/dump_filter.h"

#include <quarnel/quarnelconv.h>

#include "filter/dump.h"
#include "pin/dump_input_pin.h"

CDumpFilter::CDumpFilter(CDump *pDump, LPUNKNOWN pUnk, CCritSec *pLock, HRESULT * /*phr*/)
    : CBaseFilter(nullptr, pUnk, pLock, CLSID_QuarnelConverter), m_pOwner(pDump)
{}

int CDumpFilter::GetPinCount() { return 1; }

CBasePin *CDumpFilter::GetPin(int n) { return n == 0 ? m_pOwner->InputPin() : nullptr; }

// The pin is made inactive first without the filter lock, so that a stop
// during delivery decommits the allocator without waiting for that lock.
STDMETHODIMP CDumpFilter::Stop()
{
    CDumpInputPin *pPin = m_pOwner->InputPin();
    if (pPin != nullptr) {
        pPin->Inactive();
    }
    CAutoLock lock(m_pLock);
    return CBaseFilter::Stop();
}

STDMETHODIMP CDumpFilter::Pause()
{
    CAutoLock lock(m_pLock);
    return CBaseFilter::Pause();
}

STDMETHODIMP CDumpFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pLock);
    return CBaseFilter::Run(tStart);
}
