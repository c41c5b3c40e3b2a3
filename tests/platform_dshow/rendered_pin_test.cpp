// The rendered input pin's end of stream: EC_COMPLETE at most once per run,
// the streaming-state checks, Stop with and without an allocator, and the
// position pass-through that asks the connected pin.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform_dshow/test_filters.h"
#include <qrt/com_ptr.h>

namespace {

// A renderer in a recording graph, its pin connected to a source pin by
// ReceiveConnection alone: no allocator was negotiated.
class RenderedPinTest : public testing::Test {
protected:
    // ReceiveConnection is called straight on the input pin, so the usual Connect negotiation is
    // skipped. Tests that need an allocator fetch one with GetAllocator.
    void SetUp() override
    {
        ASSERT_EQ(S_OK, m_renderer->JoinFilterGraph(&m_graph, u"renderer"));
        const CMediaType mt = MakePcmMediaType();
        ASSERT_EQ(S_OK, m_renderer->Pin().ReceiveConnection(&m_source->Stream(), &mt));
    }
    void TearDown() override
    {
        // The order matters: a base-class pin refuses to disconnect unless its filter is stopped.
        // The result of Stop is ignored because it is VFW_E_NO_ALLOCATOR when the test ends paused
        // without an allocator.
        m_renderer->Stop();
        m_renderer->Pin().Disconnect();
        m_renderer->JoinFilterGraph(nullptr, nullptr);
    }

    // Runs the steps; returns the result of the last end of stream.
    HRESULT RunSteps(const std::string &steps)
    {
        // Stays S_OK when the steps hold no 'E'.
        HRESULT hrEndOfStream = S_OK;
        for (const char step : steps) {
            switch (step) {
            case 'P': EXPECT_EQ(S_OK, m_renderer->Pause()); break;
            case 'R': EXPECT_EQ(S_OK, m_renderer->Run(0)); break;
            // The result is not checked, since Stop reports VFW_E_NO_ALLOCATOR in this fixture
            // even though it does stop the filter.
            case 'S': m_renderer->Stop(); break;
            case 'E': hrEndOfStream = m_renderer->Pin().EndOfStream(); break;
            case 'B': EXPECT_EQ(S_OK, m_renderer->Pin().BeginFlush()); break;
            case 'F': EXPECT_EQ(S_OK, m_renderer->Pin().EndFlush()); break;
            default: ADD_FAILURE() << "unknown step " << step;
            }
        }
        return hrEndOfStream;
    }

    // Counts the EC_COMPLETE events and checks each one's parameters on the way: a status of S_OK
    // and the sending filter. The filter is compared as an IBaseFilter pointer, because that base
    // may lie at another address than the object itself.
    size_t CompleteEvents() const
    {
        size_t cComplete = 0;
        for (const CRecordingGraph::Event &event : m_graph.m_events) {
            if (event.lCode == EC_COMPLETE) {
                EXPECT_EQ(S_OK, event.lParam1);
                EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter *>(m_renderer.Get())), event.lParam2);
                cComplete++;
            }
        }
        return cComplete;
    }

    // Declared before the filters so that it is destroyed after them; its AddRef and Release keep
    // no count, so nothing else would hold it alive.
    CRecordingGraph m_graph;
    CComPtr<CTestSource> m_source{CTestSource::Create()};
    CComPtr<CTestRenderer> m_renderer{CTestRenderer::Create()};
};

} // namespace

TEST_F(RenderedPinTest, CompleteIsReportedAtMostOncePerRun)
{
    // P pause, R run, S stop, E end of stream, B/F begin/end flush.
    const struct {
        // "PE" ends the stream while paused: it is accepted, but no event is sent until a run,
        // which is what "PER" adds. "PREPR" gives 2 because running again after a pause reports
        // the same end of stream once more. In "PRBEFE" the end inside the flush is refused with
        // S_FALSE and only the one after EndFlush counts.
        const char *pszSteps;
        size_t cComplete;
        HRESULT hrLastEndOfStream;
    } cases[] = {
        {"E", 0, VFW_E_WRONG_STATE}, {"PRE", 1, S_OK},     {"PREE", 1, S_OK},    {"PE", 0, S_OK},     {"PER", 1, S_OK},
        {"PREPR", 2, S_OK},          {"PRESPRE", 2, S_OK}, {"PRBE", 0, S_FALSE}, {"PRBEFE", 1, S_OK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszSteps);
        // All cases share one renderer and graph, so the events are cleared here and the filter is
        // stopped at the end of the pass.
        m_graph.m_events.clear();
        EXPECT_EQ(c.hrLastEndOfStream, RunSteps(c.pszSteps));
        EXPECT_EQ(c.cComplete, CompleteEvents());
        m_renderer->Stop();
    }
}

TEST_F(RenderedPinTest, StopWithoutAllocatorReportsItAndStillStops)
{
    EXPECT_EQ(VFW_E_NO_ALLOCATOR, m_renderer->Pin().Inactive());
    ASSERT_EQ(S_OK, m_renderer->Pause());
    // The pin's failure becomes the filter's result, yet the state change still goes through.
    EXPECT_EQ(VFW_E_NO_ALLOCATOR, m_renderer->Stop());
    EXPECT_EQ(State_Stopped, m_renderer->State());
    EXPECT_EQ(S_OK, m_renderer->Stop()) << "a stopped filter leaves its pins alone";
}

TEST_F(RenderedPinTest, StopDecommitsTheAllocator)
{
    CComPtr<IMemAllocator> allocator;
    // Asking the pin for an allocator makes it keep one, which gives Stop something to decommit.
    ASSERT_EQ(S_OK, m_renderer->Pin().GetAllocator(allocator.Put()));
    ALLOCATOR_PROPERTIES request = {1, 64, 1, 0};
    ALLOCATOR_PROPERTIES actual;
    ASSERT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    ASSERT_EQ(S_OK, allocator->Commit());
    ASSERT_EQ(S_OK, m_renderer->Pause());
    EXPECT_EQ(S_OK, m_renderer->Stop());
    CComPtr<IMediaSample> sample;
    // A decommitted allocator fails at once, where a committed one with no free buffer would wait.
    EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0));
}

TEST_F(RenderedPinTest, ReceiveChecksTheStreamingState)
{
    CComPtr<IMemAllocator> allocator;
    ASSERT_EQ(S_OK, m_renderer->Pin().GetAllocator(allocator.Put()));
    ALLOCATOR_PROPERTIES request = {1, 64, 1, 0};
    ALLOCATOR_PROPERTIES actual;
    ASSERT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    ASSERT_EQ(S_OK, allocator->Commit());
    CComPtr<IMediaSample> sample;
    // Taken while stopped and kept for the whole test, so the same sample meets the stopped,
    // paused and flushing states.
    ASSERT_EQ(S_OK, allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0));

    EXPECT_EQ(VFW_E_WRONG_STATE, m_renderer->Pin().Receive(sample.Get())) << "stopped";
    ASSERT_EQ(S_OK, m_renderer->Pause());
    // The allocator has a single buffer, so asking for a second sample would block; the same one
    // is passed three times instead.
    IMediaSample *samples[] = {sample.Get(), sample.Get(), sample.Get()};
    // Neither 3 nor 0, so the checks below prove that ReceiveMultiple wrote the count.
    LONG cProcessed = -1;
    EXPECT_EQ(S_OK, m_renderer->Pin().ReceiveMultiple(samples, 3, &cProcessed));
    EXPECT_EQ(3, cProcessed);
    // ReceiveMultiple goes through the pin's own Receive for each sample. A new sample counts as
    // full, so three of them add 3 * 64 = 192 bytes.
    EXPECT_EQ(3 * 64, m_renderer->Pin().m_cbReceived);
    ASSERT_EQ(S_OK, m_renderer->Pin().BeginFlush());
    // The first sample is already refused, which ends the batch with none processed.
    EXPECT_EQ(S_FALSE, m_renderer->Pin().ReceiveMultiple(samples, 3, &cProcessed)) << "flushing";
    EXPECT_EQ(0, cProcessed);
}

TEST_F(RenderedPinTest, PassThroughNeedsAPinAndAnUpstreamThatSeeks)
{
    HRESULT hr = S_OK;
    // The constructor can report failure only through hr; the object exists all the same and has
    // to be deleted.
    delete new CPosPassThru(nullptr, nullptr, &hr, nullptr);
    EXPECT_EQ(E_POINTER, hr);

    hr = S_OK;
    auto *pPassThru = new CPosPassThru(nullptr, nullptr, &hr, &m_renderer->Pin());
    ASSERT_EQ(S_OK, hr);
    CComPtr<IMediaSeeking> seeking;
    // The object starts with no references. This query gives it the first, and from then on the
    // two smart pointers own it, so there is no delete.
    ASSERT_EQ(S_OK, pPassThru->NonDelegatingQueryInterface(IID_IMediaSeeking, seeking.PutVoid()));
    CComPtr<IMediaPosition> position = seeking.Query<IMediaPosition>(IID_IMediaPosition);
    ASSERT_TRUE(position) << "one object serves both interfaces";
    LONGLONG llDuration = 0;
    REFTIME dDuration = 0;
    EXPECT_EQ(E_NOTIMPL, seeking->GetDuration(&llDuration)) << "the upstream pin does not seek";
    EXPECT_EQ(E_NOTIMPL, position->get_Duration(&dDuration));
    // Allowed because the renderer was never started. The pass-through looks up the connected pin
    // on each call, so the next query notices the change.
    m_renderer->Pin().Disconnect();
    EXPECT_EQ(E_NOTIMPL, seeking->GetDuration(&llDuration)) << "no upstream pin";
}
