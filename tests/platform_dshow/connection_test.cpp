// The connection sequence of the base classes' pins: what runs, what a
// failing step returns, and that a failed connection keeps no upstream pin.
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform_dshow/test_filters.h"
#include <qrt/com_ptr.h>
#include "tests/support/case_name.h"

namespace {

using Log = std::vector<std::string>;

// Connects a test source's output pin to a renderer's input pin whose answers are set by the case,
// then compares the result, the renderer pin's log of calls and what the two ends hold afterwards.
// The table is run twice, once through the input pin's ReceiveConnection and once through the
// output pin's Connect, which is why a case has a result for each. The fixture plants the three
// answers before either pin is touched, and one helper checks the outcome for both ways in.
struct ConnectCase {
    const char *pszName;
    HRESULT hrCheck;
    HRESULT hrSet;
    HRESULT hrComplete;
    // The result of ReceiveConnection, and of the output pin's Connect,
    // which tries every type it has before it gives up.
    HRESULT hrReceive;
    HRESULT hrConnect;
    Log log;
};

// A log ends at the step that failed, followed by "Break", which undoes the attempt; a success has
// no "Break". E_FAIL and S_FALSE from the check both count as a refused type, while another error
// such as E_OUTOFMEMORY is passed on unchanged. The same log must hold for Connect, so a refused
// type is checked once there too.
const ConnectCase kConnectCases[] = {
    {"accepted", S_OK, S_OK, S_OK, S_OK, S_OK, {"Check", "Set", "Complete"}},
    {"type refused", E_FAIL, S_OK, S_OK, VFW_E_TYPE_NOT_ACCEPTED, VFW_E_NO_ACCEPTABLE_TYPES, {"Check", "Break"}},
    {"type refused with S_FALSE",
     S_FALSE,
     S_OK,
     S_OK,
     VFW_E_TYPE_NOT_ACCEPTED,
     VFW_E_NO_ACCEPTABLE_TYPES,
     {"Check", "Break"}},
    {"check fails otherwise", E_OUTOFMEMORY, S_OK, S_OK, E_OUTOFMEMORY, E_OUTOFMEMORY, {"Check", "Break"}},
    {"SetMediaType fails", S_OK, E_OUTOFMEMORY, S_OK, E_OUTOFMEMORY, E_OUTOFMEMORY, {"Check", "Set", "Break"}},
    {"CompleteConnect fails",
     S_OK,
     S_OK,
     E_ACCESSDENIED,
     E_ACCESSDENIED,
     E_ACCESSDENIED,
     {"Check", "Set", "Complete", "Break"}},
};

class ConnectionTest : public testing::TestWithParam<ConnectCase> {
protected:
    void SetUp() override
    {
        m_source = CComPtr<CTestSource>(CTestSource::Create());
        m_renderer = CComPtr<CTestRenderer>(CTestRenderer::Create());
        CTestRendererPin &pin = m_renderer->Pin();
        pin.m_hrCheck = GetParam().hrCheck;
        pin.m_hrSet = GetParam().hrSet;
        pin.m_hrComplete = GetParam().hrComplete;
    }

    // The source's reference count, read without changing it.
    ULONG SourceRefs()
    {
        m_source->AddRef();
        return m_source->Release();
    }

    // The expected result is an argument because the two ways of connecting report a refused type
    // differently; the log is the same for both and comes from the case.
    void ExpectOutcome(HRESULT hr, HRESULT hrExpected)
    {
        const ConnectCase &c = GetParam();
        EXPECT_EQ(hrExpected, hr);
        EXPECT_EQ(c.log, m_renderer->Pin().m_log);
        // Holds a reference to the source's pin only until this helper returns, so it does not
        // disturb the count that the caller checks after disconnecting.
        CComPtr<IPin> connected;
        if (SUCCEEDED(hrExpected)) {
            EXPECT_EQ(S_OK, m_renderer->Pin().ConnectedTo(connected.Put()));
            EXPECT_EQ(static_cast<IPin *>(&m_source->Stream()), connected.Get());
        } else {
            EXPECT_EQ(VFW_E_NOT_CONNECTED, m_renderer->Pin().ConnectedTo(connected.Put()));
            EXPECT_FALSE(m_source->Stream().IsConnected());
            // A reference to the pin shows up in its filter's count, so 1 means that only m_source
            // is left.
            EXPECT_EQ(1u, SourceRefs()) << "the upstream pin was released";
        }
    }

    CComPtr<CTestSource> m_source;
    CComPtr<CTestRenderer> m_renderer;
};

} // namespace

TEST_P(ConnectionTest, ReceiveConnectionRunsTheStepsInOrder)
{
    const CMediaType mt = MakePcmMediaType();
    ExpectOutcome(m_renderer->Pin().ReceiveConnection(&m_source->Stream(), &mt), GetParam().hrReceive);
    if (SUCCEEDED(GetParam().hrReceive)) {
        AM_MEDIA_TYPE connectedType = {};
        ASSERT_EQ(S_OK, m_renderer->Pin().ConnectionMediaType(&connectedType));
        // The temporary CMediaType makes its own copy for the comparison, so connectedType still
        // owns its format block and has to be freed below.
        EXPECT_TRUE(CMediaType(connectedType) == mt);
        FreeMediaType(connectedType);
        // A pin that is already connected refuses even the same partner with the same type.
        EXPECT_EQ(VFW_E_ALREADY_CONNECTED, m_renderer->Pin().ReceiveConnection(&m_source->Stream(), &mt));
        // Only the input pin was called to connect, so only the input pin is disconnected. That
        // must give back its reference to the source.
        EXPECT_EQ(S_OK, m_renderer->Pin().Disconnect());
        EXPECT_EQ(1u, SourceRefs());
    }
}

TEST_P(ConnectionTest, OutputPinConnectAgreesTypeAndAllocator)
{
    // A null type leaves the choice to the output pin, which goes through the types it offers.
    ExpectOutcome(m_source->Stream().Connect(&m_renderer->Pin(), nullptr), GetParam().hrConnect);
    if (SUCCEEDED(GetParam().hrConnect)) {
        EXPECT_NE(nullptr, m_renderer->Pin().Allocator()) << "the output pin told the input pin its allocator";
        // Each end has to be disconnected by its own call: the second one also returns S_OK, so
        // the first left the renderer's pin connected.
        EXPECT_EQ(S_OK, m_source->Stream().Disconnect());
        EXPECT_EQ(S_OK, m_renderer->Pin().Disconnect());
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, ConnectionTest, testing::ValuesIn(kConnectCases),
                         [](const testing::TestParamInfo<ConnectCase> &testInfo) {
                             std::string name = testInfo.param.pszName;
                             for (char &ch : name) {
                                 // GoogleTest accepts only letters, digits and underscores here,
                                 // so "type refused" becomes "type_refused". The cast matters
                                 // because isalnum is undefined for negative char values.
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST(QueryAccept, AsksCheckMediaTypeAlone)
{
    const struct {
        HRESULT hrCheck;
        // Every answer other than S_OK becomes S_FALSE, even E_OUTOFMEMORY, which
        // ReceiveConnection passes on as it is.
        HRESULT hrExpected;
    } cases[] = {{S_OK, S_OK}, {E_FAIL, S_FALSE}, {E_OUTOFMEMORY, S_FALSE}, {S_FALSE, S_FALSE}};
    CComPtr<CTestRenderer> renderer(CTestRenderer::Create());
    const CMediaType mt = MakePcmMediaType();
    for (const auto &c : cases) {
        renderer->Pin().m_hrCheck = c.hrCheck;
        EXPECT_EQ(c.hrExpected, renderer->Pin().QueryAccept(&mt));
    }
    // One renderer serves all four calls, so its log adds up: four checks and no other step, since
    // asking must not begin a connection.
    EXPECT_EQ((std::vector<std::string>{"Check", "Check", "Check", "Check"}), renderer->Pin().m_log);
}
