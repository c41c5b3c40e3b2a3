// Builds a graph of a test source and the converter, runs it until the
// converter reports EC_COMPLETE, and stops it.
#pragma once

#include <qds/interfaces.h>

#include <vector>

#include <qrt/com_ptr.h>
#include "tests/support/test_source.h"

struct StreamResult {
    HRESULT hrConnect = kNotRun;
    HRESULT hrRun = kNotRun;
    DeliveryResult delivery;
    HRESULT hrWait = kNotRun;
    LONG lEventCode = 0;
};

class CTestGraph {
public:
    CTestGraph();

    HRESULT Add(IBaseFilter *pFilter, LPCWSTR pszName) const;
    HRESULT Connect(IPin *pOutput, IPin *pInput) const;
    HRESULT Run() const;
    HRESULT Stop() const;
    // Waits (bounded) for the graph to report completion; *plEventCode receives the event.
    HRESULT WaitForCompletion(LONG *plEventCode) const;

private:
    CComPtr<IGraphBuilder> m_pGraph;
    CComPtr<IMediaControl> m_pControl;
    CComPtr<IMediaEvent> m_pEvent;
};

// Connects a source of the given format block to the converter's input pin,
// runs the graph, delivers the stream in samples of the given sizes, waits for
// EC_COMPLETE and stops the graph. The converter's file is not ended.
StreamResult StreamThrough(IBaseFilter *pConverter, IPin *pInput, const std::vector<BYTE> &formatBlock,
                           const std::vector<BYTE> &stream, const std::vector<UINT> &sampleSizes);

inline StreamResult StreamThrough(IBaseFilter *pConverter, IPin *pInput, const PcmFormat &format,
                                  const std::vector<BYTE> &stream, const std::vector<UINT> &sampleSizes)
{
    return StreamThrough(pConverter, pInput, MakeWaveFormatBlock(format), stream, sampleSizes);
}
