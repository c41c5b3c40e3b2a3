/*
 * Wraps a filter graph holding one source and one converter. Build must succeed before Run and
 * WaitForEnd, which use the control and event interfaces it obtains; Stop and the destructor also
 * work after a Build that failed halfway.
 */
#include "host/convert/converter_graph.h"

#include <qds/errors.h>
#include <qds/uuids.h>
#include <qrt/com.h>

namespace {
constexpr LONG kPollIntervalMs = 100;
}

HRESULT FindInputPin(IBaseFilter *pFilter, IPin **ppPin)
{
    *ppPin = nullptr;
    CComPtr<IEnumPins> pEnum;
    HRESULT hr = pFilter->EnumPins(pEnum.Put());
    if (FAILED(hr)) {
        return hr;
    }
    CComPtr<IPin> pPin;
    while (pEnum->Next(1, pPin.Put(), nullptr) == S_OK) {
        PIN_DIRECTION dir = PINDIR_OUTPUT;
        if (SUCCEEDED(pPin->QueryDirection(&dir)) && dir == PINDIR_INPUT) {
            *ppPin = pPin.Get();
            (*ppPin)->AddRef();
            // The caller gets its own reference, since pPin drops its one on return.
            return S_OK;
        }
    }
    return E_FAIL;
}

CConverterGraph::~CConverterGraph()
{
    if (!m_pGraph) {
        return;
    }
    // The graph is stopped before its filters are taken out; the two pointers are set only for
    // filters that were added.
    Stop();
    for (IBaseFilter *pFilter : {m_pSource, m_pConverter}) {
        if (pFilter != nullptr) {
            m_pGraph->RemoveFilter(pFilter);
        }
    }
}

// The first failure stays in hr and each later step is passed over. *pbConnecting turns true only
// right before the connection, so it is still false when an earlier step failed.
HRESULT CConverterGraph::Build(IBaseFilter *pSource, IPin *pSourcePin, IBaseFilter *pConverter, bool *pbConnecting)
{
    *pbConnecting = false;
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, m_pGraph.PutVoid());
    if (SUCCEEDED(hr)) {
        hr = m_pGraph.QueryInto(IID_IMediaControl, m_pControl);
    }
    if (SUCCEEDED(hr)) {
        hr = m_pGraph.QueryInto(IID_IMediaEvent, m_pEvent);
    }
    if (SUCCEEDED(hr) && SUCCEEDED(hr = m_pGraph->AddFilter(pSource, u"Source"))) {
        m_pSource = pSource;
    }
    if (SUCCEEDED(hr) && SUCCEEDED(hr = m_pGraph->AddFilter(pConverter, u"Converter"))) {
        m_pConverter = pConverter;
    }
    CComPtr<IPin> pInput;
    if (SUCCEEDED(hr)) {
        hr = FindInputPin(pConverter, pInput.Put());
    }
    if (SUCCEEDED(hr)) {
        *pbConnecting = true;
        hr = m_pGraph->ConnectDirect(pSourcePin, pInput.Get(), nullptr);
    }
    return hr;
}

HRESULT CConverterGraph::Run() { return m_pControl->Run(); }

LONG CConverterGraph::WaitForEnd(const std::function<bool()> &fnPoll)
{
    for (;;) {
        LONG evCode = 0;
        const HRESULT hr = m_pEvent->WaitForCompletion(kPollIntervalMs, &evCode);
        if (hr == S_OK) {
            return evCode;
        }
        // E_ABORT is how WaitForCompletion reports that its time ran out; any other failure ends
        // the wait. Thus fnPoll is called only after a full interval without an event.
        if (hr != E_ABORT) {
            return EC_ERRORABORT;
        }
        if (!fnPoll()) {
            return 0;
        }
    }
}

HRESULT CConverterGraph::Stop() { return m_pControl ? m_pControl->Stop() : S_OK; }
