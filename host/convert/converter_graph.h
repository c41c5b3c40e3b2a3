// The filter graph of one conversion: the host's source filter connected to the
// converter, run until the stream ends.
#pragma once

#include <qds/interfaces.h>

#include <functional>

#include <qrt/com_ptr.h>

class CConverterGraph {
public:
    CConverterGraph() = default;
    ~CConverterGraph();
    CConverterGraph(const CConverterGraph &) = delete;
    CConverterGraph &operator=(const CConverterGraph &) = delete;

    // Creates the graph, adds both filters and connects the source's output pin
    // to the converter's input pin, which starts the converter's writing.
    // *pbConnecting tells whether the failure came from the connection itself.
    HRESULT Build(IBaseFilter *pSource, IPin *pSourcePin, IBaseFilter *pConverter, bool *pbConnecting);

    HRESULT Run();
    // Waits for the end of the stream (EC_COMPLETE) or an abort, calling
    // fnPoll about ten times a second; fnPoll returning false stops waiting.
    // Returns the event code (EC_ERRORABORT when the graph cannot be waited
    // on), or 0 when fnPoll stopped the wait.
    LONG WaitForEnd(const std::function<bool()> &fnPoll);
    HRESULT Stop();

private:
    CComPtr<IGraphBuilder> m_pGraph;
    CComPtr<IMediaControl> m_pControl;
    CComPtr<IMediaEvent> m_pEvent;
    IBaseFilter *m_pSource = nullptr;    // held by the graph while added
    IBaseFilter *m_pConverter = nullptr; // held by the graph while added
};

// The converter's input pin, with one reference; E_FAIL when it has none.
HRESULT FindInputPin(IBaseFilter *pFilter, IPin **ppPin);
