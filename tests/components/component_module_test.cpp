// The component writers through the converter module as a host drives it:
// created through the registry, configured through the control interface,
// fed by a real graph, with the components and host objects as doubles.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/components/component_doubles.h"
#include "tests/components/encoder_doubles.h"
#include "tests/components/expected_calls.h"
#include "tests/components/host_encoder_doubles.h"
#include "tests/components/tag_component_doubles.h"
#include "tests/support/graph_runner.h"
#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"
#include "tests/support/sleep_recorder.h"
#include "tests/support/case_name.h"

namespace {

// The format code fills the high word and the codec code the low word: the host format 0x7000 with
// codec 3 appears in the journal as 0x70000003.
constexpr DWORD kTamoFormat = QCONV_FORMAT_VALUE(6, 16);
constexpr DWORD kMp4Format = QCONV_FORMAT_VALUE(0x1004, 2);
constexpr DWORD kVexaFormat = QCONV_FORMAT_VALUE(1, 16);
constexpr DWORD kHostFormat = QCONV_FORMAT_VALUE(0x7000, 3);
const PcmFormat kInput{44100, 2, 16};
// 9 whole blocks of 4096 bytes and 3136 bytes left pending for the end of writing.
constexpr UINT kFrames = 10000;
// These sizes do not match the 4096-byte blocks in the expected calls, so the converter has to
// regroup the input.
const std::vector<UINT> kSampleSizes = {1000, 3000, 777};

std::vector<std::string> Repeated(const std::string &call, size_t n) { return std::vector<std::string>(n, call); }

class ComponentModuleTest : public QuarnelModuleTest {
protected:
    void SetUp() override
    {
        QuarnelModuleTest::SetUp();
        m_pDoubles = std::make_unique<CComponentDoubles>();
        // A failed assertion here skips the test body but not TearDown, which needs m_pDoubles to
        // be set already.
        ASSERT_TRUE(m_pDoubles->Registered());
    }
    // Runs after the locals of the test body are destroyed, so a converter declared there has
    // already dropped its references.
    void TearDown() override { m_pDoubles->RevokeAndVerify(); }

    CCallJournal &Journal() { return *m_pDoubles->Journal(); }
    std::string OutPath() const { return Path("out.bin"); }
    // A converter set up for dwFormat at 44100 Hz stereo, writing to OutPath().
    CConverter Configured(DWORD dwFormat) const
    {
        CConverter converter = NewConverter();
        EXPECT_TRUE(converter.pControl);
        if (converter.pControl) {
            EXPECT_EQ(S_OK, converter.Configure(dwFormat, 44100, 2, OutPath()));
        }
        return converter;
    }
    // A host encoder factory handed to the converter.
    void GiveFactory(const CConverter &converter, std::vector<DWORD> formats)
    {
        auto *pFactory = new CEncoderFactoryDouble(m_pDoubles->Journal(), std::move(formats));
        EXPECT_EQ(S_OK, converter.pControl->SetHostEncoderFactory(pFactory->Unknown()));
        pFactory->Release();
    }
    static void Stream(const CConverter &converter, const std::vector<BYTE> &pcm)
    {
        const StreamResult result =
            StreamThrough(converter.pFilter.Get(), converter.pInput.Get(), kInput, pcm, kSampleSizes);
        EXPECT_EQ(result.hrConnect, S_OK);
        EXPECT_EQ(result.hrRun, S_OK);
        EXPECT_EQ(result.lEventCode, EC_COMPLETE);
    }
    static std::string FileIdTextOf(const CConverter &converter)
    {
        BYTE abText[QCONV_FILE_ID_TEXT_BYTES];
        std::memset(abText, 0xCC, sizeof(abText));
        EXPECT_EQ(S_OK, converter.pControl->GetFileId(abText));
        EXPECT_EQ(abText[QCONV_FILE_ID_TEXT_BYTES - 1], 0);
        return reinterpret_cast<const char *>(abText);
    }
    static ULONGLONG SamplesWritten(const CConverter &converter)
    {
        ULONGLONG ullSamples = 0;
        EXPECT_EQ(S_OK, converter.pControl->GetSamplesWritten64(&ullSamples));
        return ullSamples;
    }

    CSleepRecorder m_sleeps;
    std::unique_ptr<CComponentDoubles> m_pDoubles;
};

// A whole conversion through each component writer.
struct ConversionCase {
    const char *name;
    DWORD dwFormat;
    // A $ in these texts stands for the output path, which WithPath fills in before the
    // comparison.
    std::vector<std::string> startCalls;
    std::string prefix;
};

class ComponentConversionTest : public ComponentModuleTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ComponentConversionTest, WritesEveryByteThroughTheComponent)
{
    const ConversionCase &c = GetParam();
    const std::vector<BYTE> pcm = MakePcm(kFrames, 2, 16);
    {
        CConverter converter = Configured(c.dwFormat);
        ASSERT_TRUE(converter.pControl);
        EXPECT_EQ(S_OK, converter.pControl->SetCodecVariant(17));
        EXPECT_EQ(S_OK, converter.pControl->SetBitRate(128000));
        EXPECT_EQ(S_OK, converter.pControl->SetFinishMode(1));
        Stream(converter, pcm);
        EXPECT_EQ(S_OK, converter.pControl->EndWriting());

        EXPECT_EQ(converter.WriterStatus(), 0u);
        EXPECT_EQ(SamplesWritten(converter), kFrames * 2);
        EXPECT_EQ(FileIdTextOf(converter), GeneratedFileIdText());
    }
    const std::vector<std::string> calls = Concat(
        {WithPath(c.startCalls, OutPath()), Repeated(c.prefix + ".Encode(4096,0)", 9), {c.prefix + ".Encode(3136,1)"}});
    EXPECT_EQ(Journal().CallsOf(c.prefix + "."), calls);
    std::vector<BYTE> expected(kGeneratedFileId, kGeneratedFileId + QCOMP_FILE_ID_BYTES);
    expected.insert(expected.end(), pcm.begin(), pcm.end());
    EXPECT_EQ(ReadFileBytes(OutPath()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Module, ComponentConversionTest,
    ::testing::Values(
        ConversionCase{"Tamo",
                       kTamoFormat,
                       {"Tamo.Create()", "Tamo.InitEncoderMode(128000,1,0,3)", "Tamo.OpenOutput($,1,0,0)"},
                       "Tamo"},
        ConversionCase{"Mp4",
                       kMp4Format,
                       {"Mp4.Create()", "Mp4.InitEncoder(128000,9,0)", "Mp4.OpenOutput($,2147483647,0,0)"},
                       "Mp4"},
        ConversionCase{"Vexa",
                       kVexaFormat,
                       {"Vexa.Create()", "Vexa.InitEncoder(128000,1,0)", "Vexa.OpenOutput($,1,0,0)"},
                       "Vexa"}),
    CaseName<ConversionCase>);

// Objects handed over through the control interface are used without initialisation.
struct HandOverCase {
    const char *name;
    DWORD dwFormat;
    bool bVexa;
    std::vector<std::string> calls;
};

class ComponentHandOverTest : public ComponentModuleTest, public ::testing::WithParamInterface<HandOverCase> {};

const BYTE kHostFileId[QCOMP_FILE_ID_BYTES] = {0x00, 0xAB, 0x0F, 3,  4,  5,  6,  7,  8,  9,
                                               10,   11,   12,   13, 14, 15, 16, 17, 18, 19};
// Each byte becomes two upper-case digits with a leading zero where needed: 0x0F gives 0F and 10
// gives 0A.
const std::string kHostFileIdText = "00AB0F030405060708090A0B0C0D0E0F10111213";

// The identifier set by the host must go to the component through OpenOutputWithId and come back
// unchanged as text from GetFileId.
TEST_P(ComponentHandOverTest, UsesTheHostObjectAndTheGivenIdentifier)
{
    const HandOverCase &c = GetParam();
    {
        CConverter converter = Configured(c.dwFormat);
        ASSERT_TRUE(converter.pControl);
        IUnknown *pObject = c.bVexa ? (new CVexaWriterDouble(m_pDoubles->Journal()))->Unknown()
                                    : static_cast<IUnknown *>(new CTamoEncoderDouble(m_pDoubles->Journal()));
        EXPECT_EQ(S_OK, converter.pControl->SetEncoderObject(c.bVexa ? IID_IVexaWriterEx : IID_ITamoEncoder, pObject));
        // After this release only references taken by the converter keep the double alive, so
        // TearDown can tell whether they were given back.
        pObject->Release();
        EXPECT_EQ(S_OK, converter.pControl->SetFileId(kHostFileId));
        Stream(converter, MakePcm(kFrames, 2, 16));
        EXPECT_EQ(S_OK, converter.pControl->EndWriting());
        EXPECT_EQ(FileIdTextOf(converter), kHostFileIdText);
    }
    // Takes the whole journal, not just one prefix, so a Create or init call made before the
    // expected ones would shift the list and fail the comparison.
    const std::vector<std::string> calls = Journal().Calls();
    // Guards the iterator arithmetic below, which would run past the end of a shorter list. Only
    // the start is compared, up to the first block.
    ASSERT_GE(calls.size(), c.calls.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(c.calls.size())),
              WithPath(c.calls, OutPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Module, ComponentHandOverTest,
    ::testing::Values(HandOverCase{"Tamo",
                                   QCONV_FORMAT_VALUE(4, 16),
                                   false,
                                   {"Tamo.QueryInterface(ITamoFileId)",
                                    "Tamo.OpenOutputWithId($,1,0,0," + kHostFileIdText + ")", "Tamo.Encode(4096,0)"}},
                      HandOverCase{"Vexa",
                                   kVexaFormat,
                                   true,
                                   {"Vexa.QueryInterface(IVexaFileId)",
                                    "Vexa.OpenOutputWithId($,1,0,0," + kHostFileIdText + ")", "Vexa.Encode(4096,0)"}}),
    CaseName<HandOverCase>);

// The Vexa writer is initialised from the bit rate, or from the level when no bit rate is set.
struct VexaInitCase {
    const char *name;
    DWORD dwBitRate;
    DWORD dwLevel; // 0xFFFFFFFF: not set
    WORD nInputChannels;
    std::string initCall;
};

class VexaInitTest : public ComponentModuleTest, public ::testing::WithParamInterface<VexaInitCase> {};

TEST_P(VexaInitTest, InitialisesFromTheHostsSettings)
{
    const VexaInitCase &c = GetParam();
    CConverter converter = Configured(kVexaFormat);
    ASSERT_TRUE(converter.pControl);
    EXPECT_EQ(S_OK, converter.pControl->SetBitRate(c.dwBitRate));
    // The level is set after the bit rate. The case that sets both, 320000 and then 6, expects
    // InitEncoderLevel(6,0), so the bit rate must not win there.
    if (c.dwLevel != 0xFFFFFFFF) {
        EXPECT_EQ(S_OK, converter.pControl->SetBitRateLevel(c.dwLevel));
    }
    // The converter is configured for two channels whatever the input has. In the mono case the
    // init call must carry level 2 although the host asked for 6.
    const PcmFormat input{44100, c.nInputChannels, 16};
    const StreamResult result = StreamThrough(converter.pFilter.Get(), converter.pInput.Get(), input,
                                              MakePcm(1000, c.nInputChannels, 16), {4000});
    EXPECT_EQ(result.hrConnect, S_OK);
    EXPECT_EQ(S_OK, converter.pControl->EndWriting());
    const std::vector<std::string> calls = Journal().CallsOf("Vexa.");
    // Entry 0 is Vexa.Create, so the init call is entry 1.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], c.initCall);
}

INSTANTIATE_TEST_SUITE_P(
    Module, VexaInitTest,
    ::testing::Values(VexaInitCase{"BitRate", 320000, 0xFFFFFFFF, 2, "Vexa.InitEncoder(320000,1,0)"},
                      VexaInitCase{"LevelAfterBitRate", 320000, 6, 2, "Vexa.InitEncoderLevel(6,0)"},
                      VexaInitCase{"MonoInputUsesLevel2", 0, 6, 1, "Vexa.InitEncoderLevel(2,0)"}),
    CaseName<VexaInitCase>);

TEST_F(ComponentModuleTest, HostEncoderWritesTheStreamWithTheHostsSettings)
{
    const std::vector<BYTE> pcm = MakePcm(kFrames, 2, 16);
    {
        CConverter converter = NewConverter();
        ASSERT_TRUE(converter.pControl);
        GiveFactory(converter, {kHostFormat, kHostFormat});
        Journal().FailOn("Factory.CreateEncoder", E_FAIL, 1);
        EXPECT_EQ(S_OK, converter.Configure(kHostFormat, 44100, 2, OutPath()));
        auto *pSource = new CPropertySourceDouble(m_pDoubles->Journal(), {{0x1001, {"Artist"}}, {0x3000, {}, true}});
        EXPECT_EQ(S_OK, converter.pControl->SetTagPropertySource(static_cast<ITagProperties *>(pSource)));
        pSource->Release();
        EXPECT_EQ(S_OK, converter.pControl->SetStreamParam(85));
        EXPECT_EQ(S_OK, converter.pControl->SetBitRate(64000));
        Stream(converter, pcm);
        EXPECT_EQ(S_OK, converter.pControl->EndWriting());
        EXPECT_EQ(converter.WriterStatus(), 0u);
        // The last partial block is handed over but not counted.
        EXPECT_EQ(SamplesWritten(converter), 9u * 2048);
    }
    EXPECT_EQ(Journal().CallsOf("Factory.CreateEncoder"),
              Repeated("Factory.CreateEncoder(0x70000003,64000,IHostEncoder)", 2));
    const std::vector<std::string> calls = Concat(
        {WithPath({"Host.InitEncoder(1)", "Host.OpenFile($,24/1/0/85/0/0/0,1,0x00001001/0=[Artist])"}, OutPath()),
         Repeated("Host.Write(4096)", 9),
         {"Host.WriteLast(3136,1)", "Host.End(0x00000000)"}});
    EXPECT_EQ(Journal().CallsOf("Host."), calls);
    EXPECT_EQ(Journal().Count("Source.Close"), 1);
    EXPECT_EQ(ReadFileBytes(OutPath()), pcm);
}

// After a refused block the pin drops every later sample. A component's
// failure holds the streaming thread for one second; the host encoder's does not.
struct DropCase {
    const char *name;
    DWORD dwFormat;
    const char *pszMethod;
    HRESULT hr;
    DWORD dwStatus;
    std::vector<DWORD> holds;
};

class ComponentDropTest : public ComponentModuleTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(ComponentDropTest, DropsAllSamplesAfterAFailure)
{
    const DropCase &c = GetParam();
    {
        CConverter converter = NewConverter();
        ASSERT_TRUE(converter.pControl);
        if (c.dwFormat == kHostFormat) {
            GiveFactory(converter, {kHostFormat});
        }
        EXPECT_EQ(S_OK, converter.Configure(c.dwFormat, 44100, 2, OutPath()));
        Journal().FailOn(c.pszMethod, c.hr, 2);
        Stream(converter, MakePcm(kFrames, 2, 16));
        EXPECT_EQ(converter.WriterStatus(), c.dwStatus);
        EXPECT_EQ(Journal().Count(c.pszMethod), 2);
        EXPECT_EQ(SamplesWritten(converter), 2048u);
        EXPECT_EQ(m_sleeps.Requests(), c.holds);
        converter.pControl->EndWriting();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Module, ComponentDropTest,
    ::testing::Values(DropCase{"Mp4", kMp4Format, "Mp4.Encode", QCOMP_E_COMPONENT_STATUS2, 2, {1000}},
                      DropCase{"HostEncoder", kHostFormat, "Host.Write", E_FAIL, 3, {}}),
    CaseName<DropCase>);

} // namespace
