#include <qbase/rendered_input_pin.h>

CRenderedInputPin::CRenderedInputPin(LPCTSTR pObjectName, CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr,
                                     LPCWSTR pName)
    : CBaseInputPin(pObjectName, pFilter, pLock, phr, pName), m_bAtEndOfStream(FALSE), m_bCompleteNotified(FALSE)
{}

STDMETHODIMP CRenderedInputPin::EndOfStream()
{
    CAutoLock cObjectLock(m_pLock);
    const HRESULT hr = CheckStreaming();
    if (hr == S_OK && !m_bAtEndOfStream) {
        m_bAtEndOfStream = TRUE;
        if (m_pFilter->State() == State_Running) {
            DoCompleteHandling();
        }
    }
    return hr;
}

STDMETHODIMP CRenderedInputPin::EndFlush()
{
    CAutoLock cObjectLock(m_pLock);
    m_bAtEndOfStream = FALSE;
    m_bCompleteNotified = FALSE;
    return CBaseInputPin::EndFlush();
}

HRESULT CRenderedInputPin::Active()
{
    m_bAtEndOfStream = FALSE;
    m_bCompleteNotified = FALSE;
    return CBaseInputPin::Active();
}

HRESULT CRenderedInputPin::Run(REFERENCE_TIME)
{
    m_bCompleteNotified = FALSE;
    if (m_bAtEndOfStream) {
        DoCompleteHandling();
    }
    return S_OK;
}

void CRenderedInputPin::DoCompleteHandling()
{
    if (!m_bCompleteNotified) {
        m_bCompleteNotified = TRUE;
        m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter *>(m_pFilter)));
    }
}
