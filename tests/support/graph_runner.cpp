/*
 * Passes one stream through a filter graph: a source built from the format block is joined to the
 * converter, the graph runs, the source delivers, and the graph stops. StreamThrough fills its
 * result stage by stage, so hrRun and hrWait keep kNotRun when their stage is not reached.
 * CTestGraph fetches its interfaces once and answers E_UNEXPECTED where one is missing.
 */
#include "tests/support/graph_runner.h"

#include <qds/errors.h>
#include <qds/uuids.h>

namespace {

// Thirty seconds, so that a converter that never completes fails the wait instead of hanging the
// test.
constexpr LONG kCompletionBoundMs = 30000;

} // namespace

CTestGraph::CTestGraph()
{
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, m_pGraph.PutVoid());
    m_pControl = m_pGraph.Query<IMediaControl>(IID_IMediaControl);
    m_pEvent = m_pGraph.Query<IMediaEvent>(IID_IMediaEvent);
}

HRESULT CTestGraph::Add(IBaseFilter *pFilter, LPCWSTR pszName) const
{
    return m_pGraph ? m_pGraph->AddFilter(pFilter, pszName) : E_UNEXPECTED;
}

HRESULT CTestGraph::Connect(IPin *pOutput, IPin *pInput) const
{
    return m_pGraph ? m_pGraph->ConnectDirect(pOutput, pInput, nullptr) : E_UNEXPECTED;
}

HRESULT CTestGraph::Run() const { return m_pControl ? m_pControl->Run() : E_UNEXPECTED; }

HRESULT CTestGraph::Stop() const { return m_pControl ? m_pControl->Stop() : E_UNEXPECTED; }

HRESULT CTestGraph::WaitForCompletion(LONG *plEventCode) const
{
    return m_pEvent ? m_pEvent->WaitForCompletion(kCompletionBoundMs, plEventCode) : E_UNEXPECTED;
}

StreamResult StreamThrough(IBaseFilter *pConverter, IPin *pInput, const std::vector<BYTE> &formatBlock,
                           const std::vector<BYTE> &stream, const std::vector<UINT> &sampleSizes)
{
    StreamResult result;
    CComPtr<CTestSource> pSource(CTestSource::Create(formatBlock));
    pSource->SetStream(stream, sampleSizes);
    CTestGraph graph;
    HRESULT hr = graph.Add(pSource.Get(), u"Source");
    if (SUCCEEDED(hr)) {
        hr = graph.Add(pConverter, u"Converter");
    }
    // A failed Add is reported as hrConnect too, without trying the connection.
    result.hrConnect = SUCCEEDED(hr) ? graph.Connect(pSource->OutputPin(), pInput) : hr;
    if (FAILED(result.hrConnect)) {
        return result;
    }
    result.hrRun = graph.Run();
    if (FAILED(result.hrRun)) {
        return result;
    }
    pSource->StartDelivery();
    result.delivery = pSource->WaitDelivered();
    // Waits only after end of stream returned S_OK; otherwise lEventCode stays 0.
    if (result.delivery.hrEndOfStream == S_OK) {
        result.hrWait = graph.WaitForCompletion(&result.lEventCode);
    }
    graph.Stop();
    return result;
}
