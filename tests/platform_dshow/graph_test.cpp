// The built-in filter graph with a push source and a renderer built on the
// base classes: connecting, running to EC_COMPLETE, and taking it apart.
#include <gtest/gtest.h>

#include <qrt/com.h>

#include "tests/platform_dshow/test_filters.h"
#include <qrt/com_ptr.h>

namespace {

// Puts a push source and a renderer into a filter graph, drives it through the control and event
// interfaces as an application would, and checks the events and the bytes that arrived. The
// fixture adds both filters but leaves the pins unconnected, so a test can plant a failure or try
// a refused connection first. Samples and events come from the source's worker thread, so a run
// goes through Run, WaitForCompletion, GetEvent and Stop in that order. This helper reads a
// reference count, which shows whether the graph has given up what it held.
template <typename T>
ULONG Refs(T *p)
{
    p->AddRef();
    return p->Release();
}

class GraphTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         m_graph.PutVoid()));
        // Both interfaces belong to the graph object and hold references to it, so the graph lives
        // until these two are reset as well as m_graph.
        m_control = m_graph.Query<IMediaControl>(IID_IMediaControl);
        m_events = m_graph.Query<IMediaEvent>(IID_IMediaEvent);
        ASSERT_EQ(S_OK, m_graph->AddFilter(m_source->Filter(), u"source"));
        ASSERT_EQ(S_OK, m_graph->AddFilter(m_renderer->Filter(), u"renderer"));
    }

    HRESULT ConnectDirect() { return m_graph->ConnectDirect(&m_source->Stream(), &m_renderer->Pin(), nullptr); }

    // The filters are declared before the graph pointers and so are destroyed after them: the
    // graph goes first while the test still holds its filters.
    CComPtr<CTestSource> m_source{CTestSource::Create()};
    CComPtr<CTestRenderer> m_renderer{CTestRenderer::Create()};
    CComPtr<IGraphBuilder> m_graph;
    CComPtr<IMediaControl> m_control;
    CComPtr<IMediaEvent> m_events;
};

} // namespace

TEST_F(GraphTest, RunDeliversEverySampleAndCompletesOncePerRun)
{
    ASSERT_EQ(S_OK, ConnectDirect());
    // The braces widen the sample count to 64 bits before the multiplication, so the product is
    // not computed in a narrower type.
    const LONGLONG cbStream = LONGLONG{m_source->Stream().m_cSamples} * m_source->Stream().m_cbSample;
    for (int iRun = 1; iRun <= 2; iRun++) {
        SCOPED_TRACE(iRun);
        ASSERT_EQ(S_OK, m_control->Run());
        LONG lCode = 0;
        ASSERT_EQ(S_OK, m_events->WaitForCompletion(static_cast<LONG>(INFINITE), &lCode));
        EXPECT_EQ(EC_COMPLETE, lCode);
        // The renderer adds up its bytes over both runs, so the second run has to bring the total
        // to twice the stream. This shows that the source starts again from the beginning after
        // Stop.
        EXPECT_EQ(iRun * cbStream, m_renderer->Pin().m_cbReceived);

        LONG_PTR lParam1 = 0;
        LONG_PTR lParam2 = 0;
        // WaitForCompletion leaves the completion event in the queue, so it has to be read here;
        // otherwise the next run would find it. The second GetEvent, with no waiting time, returns
        // E_ABORT for an empty queue.
        ASSERT_EQ(S_OK, m_events->GetEvent(&lCode, &lParam1, &lParam2, 0));
        EXPECT_EQ(EC_COMPLETE, lCode);
        EXPECT_EQ(E_ABORT, m_events->GetEvent(&lCode, &lParam1, &lParam2, 0)) << "one EC_COMPLETE for the graph";
        EXPECT_EQ(S_OK, m_control->Stop());
        // Starts at a value that is no filter state, so GetState must have written the result.
        OAFilterState state = -1;
        EXPECT_EQ(S_OK, m_control->GetState(0, &state));
        EXPECT_EQ(State_Stopped, state);
    }
}

TEST_F(GraphTest, RefusedSampleEndsTheRunWithAnErrorAbort)
{
    m_renderer->Pin().m_hrReceive = E_FAIL;
    ASSERT_EQ(S_OK, ConnectDirect());
    ASSERT_EQ(S_OK, m_control->Run());
    LONG lCode = 0;
    ASSERT_EQ(S_OK, m_events->WaitForCompletion(static_cast<LONG>(INFINITE), &lCode));
    EXPECT_EQ(EC_ERRORABORT, lCode);
    LONG_PTR lParam1 = 0;
    LONG_PTR lParam2 = 0;
    ASSERT_EQ(S_OK, m_events->GetEvent(&lCode, &lParam1, &lParam2, 0));
    EXPECT_EQ(EC_ERRORABORT, lCode);
    // The first event parameter carries the HRESULT with which the renderer refused the sample.
    EXPECT_EQ(E_FAIL, lParam1);
    EXPECT_EQ(0, m_renderer->Pin().m_cbReceived);
    EXPECT_EQ(S_OK, m_control->Stop());
}

// A source that fails before its first sample posts EC_ERRORABORT from its
// worker while Run is still pausing the filters. Every other run makes the
// abort land before Pause returns; the rest leave the order to the threads.
TEST_F(GraphTest, AbortBeforeTheFirstSampleEndsEveryRun)
{
    m_source->Stream().m_hrStart = E_FAIL;
    ASSERT_EQ(S_OK, ConnectDirect());
    for (int iRun = 0; iRun < 500; iRun++) {
        SCOPED_TRACE(iRun);
        m_source->m_bPauseAwaitsWorker = iRun % 2 == 0;
        ASSERT_EQ(S_OK, m_control->Run());
        LONG lCode = 0;
        // A finite wait, so that a lost abort fails the test after two seconds and does not hang
        // it.
        ASSERT_EQ(S_OK, m_events->WaitForCompletion(2000, &lCode));
        ASSERT_EQ(EC_ERRORABORT, lCode);
        LONG_PTR lParam1 = 0;
        LONG_PTR lParam2 = 0;
        // Skips other events queued ahead of the abort and stops at the abort or when GetEvent has
        // nothing more to give.
        while (m_events->GetEvent(&lCode, &lParam1, &lParam2, 0) == S_OK && lCode != EC_ERRORABORT) {
        }
        ASSERT_EQ(EC_ERRORABORT, lCode);
        ASSERT_EQ(E_FAIL, lParam1);
        ASSERT_EQ(S_OK, m_control->Stop());
    }
}

TEST_F(GraphTest, WaitForCompletionOnAStoppedGraphDoesNotWait)
{
    // Preset to -1 so that the 0 below proves the code was written even though the call failed.
    LONG lCode = -1;
    EXPECT_EQ(VFW_E_WRONG_STATE, m_events->WaitForCompletion(static_cast<LONG>(INFINITE), &lCode));
    EXPECT_EQ(0, lCode);
}

TEST_F(GraphTest, ConnectDirectChecksPinsAndState)
{
    // This renderer is not added to the graph, which is the one thing wrong with the first
    // attempt. The second uses known filters but passes the input pin as the output.
    CComPtr<CTestRenderer> outsider(CTestRenderer::Create());
    EXPECT_EQ(VFW_E_NOT_IN_GRAPH, m_graph->ConnectDirect(&m_source->Stream(), &outsider->Pin(), nullptr));
    EXPECT_EQ(VFW_E_INVALID_DIRECTION, m_graph->ConnectDirect(&m_renderer->Pin(), &m_source->Stream(), nullptr));
    ASSERT_EQ(S_OK, m_control->Pause());
    EXPECT_EQ(VFW_E_NOT_STOPPED, ConnectDirect());
    ASSERT_EQ(S_OK, m_control->Stop());
    // The same call succeeds once the graph is stopped, so the refusal above was due to its state
    // alone.
    EXPECT_EQ(S_OK, ConnectDirect());
}

TEST_F(GraphTest, FiltersAreNamedUniquely)
{
    CComPtr<CTestRenderer> second(CTestRenderer::Create());
    // This is a success code: the filter was added, but under a changed name.
    EXPECT_EQ(VFW_S_DUPLICATE_NAME, m_graph->AddFilter(second->Filter(), u"renderer"));
    FILTER_INFO info = {};
    ASSERT_EQ(S_OK, second->QueryFilterInfo(&info));
    EXPECT_EQ(std::u16string(u"renderer 0001"), std::u16string(info.achName));
    EXPECT_EQ(static_cast<IFilterGraph *>(m_graph.Get()), info.pGraph);
    // QueryFilterInfo hands out the graph pointer with a reference that the caller must release.
    info.pGraph->Release();
    CComPtr<IBaseFilter> found;
    ASSERT_EQ(S_OK, m_graph->FindFilterByName(u"renderer 0001", found.Put()));
    EXPECT_EQ(second->Filter(), found.Get());
}

TEST_F(GraphTest, RemovingAndReleasingTakeTheGraphApart)
{
    ASSERT_EQ(S_OK, ConnectDirect());
    ASSERT_EQ(S_OK, m_graph->RemoveFilter(m_renderer->Filter()));
    EXPECT_FALSE(m_renderer->Pin().IsConnected());
    EXPECT_FALSE(m_source->Stream().IsConnected()) << "both ends are disconnected";
    // Removal has to drop the connection as well as the graph's own reference: a peer pin still
    // holding this one would show up in the count.
    EXPECT_EQ(1u, Refs(m_renderer.Get()));
    EXPECT_EQ(VFW_E_NOT_FOUND, m_graph->RemoveFilter(m_renderer->Filter()));

    // All three pointers refer to one graph object, and it is destroyed only when the last of them
    // is reset.
    m_control.Reset();
    m_events.Reset();
    m_graph.Reset();
    EXPECT_EQ(1u, Refs(m_source.Get())) << "the released graph let go of its filters";
    FILTER_INFO info = {};
    ASSERT_EQ(S_OK, m_source->QueryFilterInfo(&info));
    // The graph must clear the filter's pointer to it on its way out, or the filter would be left
    // pointing at a destroyed object.
    EXPECT_EQ(nullptr, info.pGraph);
}
