// The pin's settings: the output format tables, gain, the host
// objects it keeps, and what a connection records.
#include <gtest/gtest.h>

#include "filter/dump.h"
#include "tests/support/case_name.h"
#include "tests/support/graph_runner.h"
#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"
#include "tests/support/standalone_pin.h"
#include "writers/format_wav.h"
#include <qrt/com_object.h>

namespace {

// Calls the setters of a standalone pin directly and reads the result from its fields, mostly
// without a graph. The settings build on each other: the format code decides whether gain is
// allowed, the codec index decides the channel counts, and the output channels have to be set
// before a connection derives the resample chunk. A refused setting must leave the earlier one in
// place. The last fixture makes a whole converter object, because its test needs a real connection
// through the filter.
TEST(PinStreaming, NewSegmentRecordsNothing)
{
    CStandalonePin harness;
    CDumpInputPin &pin = harness.Pin();
    const REFERENCE_TIME tStart = pin.CurrentStartTime();
    const double dRate = pin.CurrentRate();
    EXPECT_EQ(S_OK, pin.NewSegment(1000, 2000, 2.0));
    EXPECT_EQ(tStart, pin.CurrentStartTime());
    EXPECT_EQ(dRate, pin.CurrentRate());
}

// The index and block size are what the pin must hold after the call, also when the call is
// refused.
struct FormatCase {
    const char *pszName;
    WORD wFormatCode;
    WORD wCodecCode;
    HRESULT hr;
    UINT nCodecIndex;
    UINT cbBlock;
};

class OutputFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OutputFormat, TakesCodecIndexAndBlockSizeFromTheCodecTable)
{
    const FormatCase &c = GetParam();
    CStandalonePin harness;
    CDumpInputPin &pin = harness.Pin();
    EXPECT_EQ(c.hr, pin.SetOutputFormat(c.wFormatCode, c.wCodecCode));
    // A refused pair leaves the fresh pin as it was: codec code 16, index 1 and a block of 4096
    // bytes.
    EXPECT_EQ(SUCCEEDED(c.hr) ? c.wCodecCode : 16, pin.m_wCodecCode);
    EXPECT_EQ(c.nCodecIndex, pin.m_nCodecIndex);
    EXPECT_EQ(c.cbBlock, pin.m_cbCodecBlock);
    // A writer's block buffer takes the block size and holds the whole block.
    CFormatWAV writer;
    // The writer takes its block size from the pin at this call, so the output format has to be
    // set first.
    ASSERT_EQ(S_OK, writer.SetContext(&pin));
    EXPECT_EQ(c.cbBlock, writer.BlockSize());
    // One byte less than a block keeps everything in the buffer, where it can be inspected; for
    // Flac that is 73727 of 73728 bytes.
    const std::vector<BYTE> almostABlock(c.cbBlock - 1, 0xA5);
    ASSERT_EQ(S_OK, writer.FeedPiece(almostABlock.data(), c.cbBlock - 1));
    EXPECT_EQ(c.cbBlock - 1, writer.PendingBytes());
    // The last byte fed is at index cbBlock - 2, which shows that the buffer was filled to the end
    // of the piece.
    EXPECT_EQ(0xA5, writer.BlockData()[c.cbBlock - 2]);
}

// Codecs 18 and 23 share format code 6 and the block size but differ in index, 3 and 7, so the
// format code alone does not choose the table entry.
INSTANTIATE_TEST_SUITE_P(Codes, OutputFormat,
                         ::testing::Values(FormatCase{"Flac", 0x100C, 29, S_OK, 12, 73728},
                                           FormatCase{"Wave", 0x1002, 1, S_OK, 4, 4096},
                                           FormatCase{"Codec18", 6, 18, S_OK, 3, 8192},
                                           FormatCase{"Codec23", 6, 23, S_OK, 7, 8192},
                                           FormatCase{"Codec2", 0x1004, 2, S_OK, 9, 4096},
                                           FormatCase{"UnlistedCodec", 0x1002, 5, E_INVALIDARG, 1, 4096}),
                         CaseName());

// The host's encoder factory: lists format values, or fails.
class CEncoderFactoryDouble : public TComObject<TIid<IEncoderFactory, IID_IEncoderFactory>> {
public:
    CEncoderFactoryDouble(std::vector<DWORD> formats, HRESULT hr) : m_formats(std::move(formats)), m_hr(hr) {}

    STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
    // The list is allocated and filled even when the call returns a failure, so the pin has to
    // free it in that case too. The extra byte keeps the allocation size above zero for an empty
    // list.
    STDMETHODIMP GetSupportedFormats(DWORD *pcFormats, DWORD **ppFormats) override
    {
        *pcFormats = static_cast<DWORD>(m_formats.size());
        *ppFormats = static_cast<DWORD *>(CoTaskMemAlloc(m_formats.size() * sizeof(DWORD) + 1));
        std::copy(m_formats.begin(), m_formats.end(), *ppFormats);
        return m_hr;
    }

private:
    std::vector<DWORD> m_formats;
    HRESULT m_hr;
};

// Setting and validating have separate results, since they can differ: a format that is not listed
// gives E_INVALIDARG from the first and E_FAIL from the second.
struct FactoryCase {
    const char *pszName;
    std::vector<DWORD> formats;
    HRESULT hrFactory;
    HRESULT hrSet;
    HRESULT hrValidate;
};

class FactoryFormat : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(FactoryFormat, AcceptsOnlyWhatTheHostsFactoryLists)
{
    const FactoryCase &c = GetParam();
    CStandalonePin harness;
    CDumpInputPin &pin = harness.Pin();
    ASSERT_EQ(S_OK, pin.SetOutputFormat(6, 18)); // an 8192-byte block before
    CComPtr<IEncoderFactory> pFactory(new CEncoderFactoryDouble(c.formats, c.hrFactory));
    // The count is taken before the pin calls the factory. The same count after both calls means
    // that each list was freed, whatever the factory returned.
    const long cBlocks = QrtTaskMemBlocksOutstanding();
    ASSERT_EQ(S_OK, pin.SetEncoderFactory(pFactory.Get()));
    // ValidateOutputFormat takes no arguments and works on the pin's fields, so the format code is
    // put there directly. After a refusal the codec code is still 18, and the validation runs with
    // that.
    pin.m_wFormatCode = 0x2000;
    EXPECT_EQ(c.hrSet, pin.SetOutputFormat(0x2000, 5));
    // The index stays at 3 even when the factory's format is accepted. Only the codec code and the
    // block size change, to 5 and 4096.
    EXPECT_EQ(3u, pin.m_nCodecIndex);
    EXPECT_EQ(SUCCEEDED(c.hrSet) ? 4096u : 8192u, pin.m_cbCodecBlock);
    EXPECT_EQ(SUCCEEDED(c.hrSet) ? 5 : 18, pin.m_wCodecCode);
    EXPECT_EQ(c.hrValidate, pin.ValidateOutputFormat());
    EXPECT_EQ(cBlocks, QrtTaskMemBlocksOutstanding());
    // Unlike the tag properties, the factory may be set to null, which drops the one that is held.
    EXPECT_EQ(S_OK, pin.SetEncoderFactory(nullptr));
    EXPECT_EQ(nullptr, pin.m_pEncoderFactory);
}

// A listed value has the format code in its high word and the codec code in its low word, so
// 0x20000005 is format 0x2000 with codec 5. S_FALSE from the factory counts as success and is
// passed on by the setter, while the validation turns it into S_OK.
INSTANTIATE_TEST_SUITE_P(
    Lists, FactoryFormat,
    ::testing::Values(FactoryCase{"Listed", {0x10020001, 0x20000005}, S_OK, S_OK, S_OK},
                      FactoryCase{"ListedWithASuccessCode", {0x20000005}, S_FALSE, S_FALSE, S_OK},
                      FactoryCase{"NotListed", {0x20000006}, S_OK, E_INVALIDARG, E_FAIL},
                      FactoryCase{"EmptyList", {}, S_OK, E_INVALIDARG, E_FAIL},
                      FactoryCase{"FactoryFails", {0x20000005}, E_ACCESSDENIED, E_ACCESSDENIED, E_ACCESSDENIED}),
    CaseName());

TEST(PinSettings, GainOnlyForTheFormatsThatApplyIt)
{
    CStandalonePin harness;
    CDumpInputPin &pin = harness.Pin();
    // The fresh pin's format does not apply gain, so the request is refused and the gain stays
    // off.
    EXPECT_EQ(QRT_HR(0x80040A0A), pin.SetGain(TRUE, -6.0));
    EXPECT_EQ(0, pin.m_bGainEnabled);
    pin.m_wFormatCode = 0x1002;
    EXPECT_EQ(S_OK, pin.SetGain(TRUE, -6.0));
    EXPECT_EQ(1, pin.m_bGainEnabled);
    EXPECT_EQ(-6.0, pin.m_dGainDb);
    // Switching the gain off also resets the level to 0.0, whatever value is passed with it.
    EXPECT_EQ(S_OK, pin.SetGain(FALSE, -6.0));
    EXPECT_EQ(0, pin.m_bGainEnabled);
    EXPECT_EQ(0.0, pin.m_dGainDb);
    pin.m_wFormatCode = 0x1001;
    EXPECT_EQ(S_OK, pin.SetGain(TRUE, 3.0));
}

TEST(PinSettings, ChannelRuleFollowsTheCodecIndex)
{
    CStandalonePin harness;
    CDumpInputPin &pin = harness.Pin();
    const auto allowed = [&pin] {
        std::vector<UINT> counts;
        // The range includes 0 and 9, just outside the widest rule, to show that both ends are
        // refused.
        for (UINT n = 0; n <= 9; ++n) {
            if (pin.IsSupportedChannelCount(n)) {
                counts.push_back(n);
            }
        }
        return counts;
    };
    EXPECT_EQ((std::vector<UINT>{1, 2}), allowed());
    // Index 4 is the one the codec table gives for Wave, and 12 below is the one for Flac.
    pin.m_nCodecIndex = 4;
    EXPECT_EQ((std::vector<UINT>{1, 2, 3, 4, 5, 6, 7, 8}), allowed());
    pin.m_nCodecIndex = 12;
    EXPECT_EQ((std::vector<UINT>{1, 2, 6}), allowed());
}

TEST(PinSettings, HostObjectsAreQueriedAndNullIsRefused)
{
    CStandalonePin harness;
    CDumpInputPin &pin = harness.Pin();
    EXPECT_EQ(E_POINTER, pin.SetTagProperties(nullptr));
    // The factory double stands for an object without the tag property interface. The query fails,
    // and the pin must keep no pointer to it.
    CComPtr<IEncoderFactory> pFactory(new CEncoderFactoryDouble({}, S_OK));
    EXPECT_EQ(E_NOINTERFACE, pin.SetTagProperties(pFactory.Get()));
    EXPECT_EQ(nullptr, pin.m_pTagProperties);
    EXPECT_EQ(S_OK, pin.PutTagValue(42));
    EXPECT_EQ(42, pin.m_lTagValue);
}

struct ConnectCase {
    const char *pszName;
    PcmFormat input;
    UINT nOutChannels;
    UINT cbResampleChunk;
};

class RecordedConnection : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(RecordedConnection, RecordsTheInputAndConfiguresTheConverterForTheOutput)
{
    const ConnectCase &c = GetParam();
    CStandalonePin harness;
    CDumpInputPin &pin = harness.Pin();
    // The output channels have to be in place before the connection, which derives the chunk size
    // from them.
    pin.m_nOutChannels = c.nOutChannels;
    ASSERT_EQ(S_OK, harness.Connect(c.input));
    EXPECT_EQ(c.input.nChannels, pin.m_wInChannels);
    EXPECT_EQ(c.input.nRate, pin.m_nInSampleRate);
    EXPECT_EQ(c.input.nBits, pin.m_wBitsPerSample);
    EXPECT_EQ(c.input.nBits / 8u, pin.m_nBytesPerSample);
    EXPECT_EQ(c.input.nChannels == 1 ? TRUE : FALSE, pin.m_bMonoInput);
    EXPECT_FALSE(pin.m_bInputRejected);
    // The chunk is 0 when no resampling is needed. The other sizes equal 2048 frames of output:
    // 2048 * 2 channels * 2 bytes = 8192, half of that for mono, and 2048 * 2 * 3 = 12288 for mono
    // input at 24 bits written as stereo.
    EXPECT_EQ(c.cbResampleChunk, pin.m_cbResampleChunk);
    EXPECT_EQ(0u, pin.m_cbCarry);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RecordedConnection,
                         ::testing::Values(ConnectCase{"SameRate", {44100, 2, 16}, 2, 0},
                                           ConnectCase{"From48000", {48000, 2, 16}, 2, 8192},
                                           ConnectCase{"From48000ToMono", {48000, 2, 16}, 1, 4096},
                                           ConnectCase{"MonoFrom96000At24Bits", {96000, 1, 24}, 2, 12288}),
                         CaseName());

TEST(RejectedInput, IsRecordedBySetMediaTypeAndRefusedAtCompletion)
{
    CStandalonePin harness;
    CDumpInputPin &pin = harness.Pin();
    // 8-bit samples are the reason for the rejection. CheckMediaType refuses them at once, while
    // SetMediaType returns S_OK and only sets the flag.
    const std::vector<BYTE> block = MakeWaveFormatBlock({44100, 2, 8});
    CMediaType mt;
    mt.SetFormat(block.data(), static_cast<ULONG>(block.size()));
    EXPECT_EQ(E_FAIL, pin.CheckMediaType(&mt));
    EXPECT_EQ(S_OK, pin.SetMediaType(&mt));
    EXPECT_TRUE(pin.m_bInputRejected);
}

// A converter object made in this process, with its own pin.
class InProcessConverter : public ::testing::TestWithParam<WORD> {
protected:
    void SetUp() override
    {
        HRESULT hr = S_OK;
        m_pDump = static_cast<CDump *>(CreateDumpObject(nullptr, &hr));
        ASSERT_EQ(S_OK, hr);
        // This is the fixture's own reference, which TearDown gives back. The filter interface
        // queried next holds another one.
        m_pDump->NonDelegatingAddRef();
        m_pDump->NonDelegatingQueryInterface(IID_IBaseFilter, m_pFilter.PutVoid());
    }
    void TearDown() override
    {
        // The filter pointer is reset first, while the object is still held by the fixture's
        // reference. Left to the member's destructor, it would be released after the fixture's own
        // reference is gone.
        m_pFilter.Reset();
        m_pDump->NonDelegatingRelease();
    }

    // Declared first and so destroyed last, after the filter pointer.
    CTestEnvironment m_env;
    CDump *m_pDump = nullptr;
    CComPtr<IBaseFilter> m_pFilter;
};

TEST_P(InProcessConverter, MonoInputTakesBitRateLevelTwoAndOtherInputKeepsTheDefault)
{
    const WORD nChannels = GetParam();
    CDumpInputPin *pPin = m_pDump->InputPin();
    ASSERT_EQ(S_OK, m_pDump->SetOutputFormatValue(0x10020001));
    // The format and path have to be set before the stream, since the connection starts the writer
    // for them.
    ASSERT_EQ(S_OK, m_pDump->SetOutputPath(Wide(m_env.Path("level.wav")).c_str()));
    const StreamResult result =
        StreamThrough(m_pFilter.Get(), pPin, PcmFormat{44100, nChannels, 16}, MakePcm(100, nChannels, 16), {200});
    ASSERT_EQ(S_OK, result.hrConnect);
    // The level is not set by the test; the connection changes it to 2 for mono input and leaves
    // the default for stereo.
    EXPECT_EQ(nChannels == 1 ? 2u : CDumpInputPin::kDefaultBitRateLevel, pPin->m_nBitRateLevel);
    EXPECT_EQ(S_OK, m_pDump->EndWriting());
}

INSTANTIATE_TEST_SUITE_P(Channels, InProcessConverter, ::testing::Values(WORD{1}, WORD{2}));

} // namespace
