// The host-supplied encoder writer driven directly on a real input pin, with
// the host's encoder factory, its encoders, the property source and the tag
// component replaced by scripted doubles.
#include <gtest/gtest.h>

#include "tests/components/component_doubles.h"
#include "tests/components/expected_calls.h"
#include "tests/components/host_encoder_doubles.h"
#include "tests/components/tag_component_doubles.h"
#include "tests/writers/writer_pin_fixture.h"
#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"
#include "writers/format_xxx.h"
#include "tests/support/case_name.h"

namespace {

constexpr WORD kFormatCode = 0x7000;
constexpr WORD kTaggedFormatCode = 0x2001;
constexpr WORD kCodecCode = 3;
// The format code fills the high word and the codec code the low word: 0x7000 and 3 give
// 0x70000003, the value that kCreateCall spells out.
constexpr DWORD kFormat = (static_cast<DWORD>(kFormatCode) << 16) | kCodecCode;
// Differs from kFormat only in the low word (0x70000004), so a lookup that compared just the
// format code would wrongly match it.
constexpr DWORD kOtherFormat = kFormat + 1;
constexpr DWORD kTaggedFormat = (static_cast<DWORD>(kTaggedFormatCode) << 16) | kCodecCode;
constexpr UINT kBitRate = 128000;
constexpr LONG kTagValue = 7;
constexpr DWORD kStreamParam = 85;

// The calls of every object but the factory, whose list the pin also reads.
std::vector<std::string> WithoutFactory(const std::vector<std::string> &calls)
{
    std::vector<std::string> kept;
    for (const std::string &call : calls) {
        // rfind with position 0 can match only at the start, so this tests for the prefix and
        // keeps the order of the remaining calls.
        if (call.rfind("Factory.", 0) != 0) {
            kept.push_back(call);
        }
    }
    return kept;
}

// Hands scripted doubles to the pin and starts its writer. The doubles record into one shared
// journal, so a test can check the order of calls across the factory, the encoder, the property
// source and the tag component, and can make a named call fail.
class HostEncoderWriterTest : public WriterPinTest {
protected:
    // A factory listing the formats, handed to the pin.
    void GiveFactory(std::vector<DWORD> formats)
    {
        auto *pFactory = new CEncoderFactoryDouble(m_pDoubles->Journal(), std::move(formats));
        EXPECT_EQ(S_OK, Pin().SetEncoderFactory(pFactory->Unknown()));
        // Gives up the reference the test got from new; pFactory must not be used after this.
        pFactory->Release();
    }
    void GiveSource(std::vector<SourceProperty> properties)
    {
        auto *pSource = new CPropertySourceDouble(m_pDoubles->Journal(), std::move(properties));
        EXPECT_EQ(S_OK, Pin().SetTagProperties(pSource));
        pSource->Release();
    }
    // A started writer for dwFormat, with the tag value and stream parameter set.
    void StartFor(DWORD dwFormat)
    {
        // The factory must be in place before StartWriter, which needs it to get an encoder. A
        // failed assertion in this helper leaves only the helper, not the test that called it.
        GiveFactory({dwFormat});
        // Only the high word is taken from dwFormat; the low word is always kCodecCode, so this
        // helper suits formats that end in 3.
        ASSERT_EQ(S_OK, m_pPin->SetOutput(static_cast<WORD>(dwFormat >> 16), kCodecCode, OutPath()));
        // Both values must be set before the writer starts, because the start already uses them: 7
        // appears in Tag.ApplyTagValue(7) and 85 in the record passed to Host.OpenFile.
        Pin().m_lTagValue = kTagValue;
        Pin().m_dwStreamParam = kStreamParam;
        ASSERT_EQ(S_OK, m_pPin->StartWriter());
    }
};

// Construction walks the factory's list for the format value.
struct ConstructionCase {
    const char *name;
    bool bFactory;
    std::vector<DWORD> formats;
    const char *pszFailing;
    int nFailingCall;
    HRESULT hrFailure;
    HRESULT hrExpected;
    std::vector<std::string> calls;
};

class HostEncoderConstructionTest : public HostEncoderWriterTest,
                                    public ::testing::WithParamInterface<ConstructionCase> {};

TEST_P(HostEncoderConstructionTest, ReportsTheEncoderOfTheFirstWorkingEntry)
{
    const ConstructionCase &c = GetParam();
    auto *pFactory = new CEncoderFactoryDouble(m_pDoubles->Journal(), c.formats);
    if (c.pszFailing != nullptr) {
        Journal().FailOn(c.pszFailing, c.hrFailure, c.nFailingCall);
    }
    // Starts with a value that no case expects, so the test fails if the constructor leaves hr
    // unset.
    HRESULT hr = E_UNEXPECTED;
    {
        // The writer lives in an inner scope, so it is destroyed before the factory is released
        // and before the journal is read. The expected calls therefore cover destruction too.
        CFormatXXX writer(c.bFactory ? pFactory : nullptr, kFormat, kBitRate, &hr);
        EXPECT_EQ(writer.m_pEncoder != nullptr, SUCCEEDED(c.hrExpected));
        // A constructor that ends without an encoder must leave kNoFormat here, not the format it
        // was asked for.
        EXPECT_EQ(writer.m_dwFormat, SUCCEEDED(c.hrExpected) ? kFormat : CFormatXXX::kNoFormat);
    }
    pFactory->Release();
    EXPECT_EQ(hr, c.hrExpected);
    EXPECT_EQ(Journal().Calls(), c.calls);
}

const std::string kListCall = "Factory.GetSupportedFormats()";
const std::string kCreateCall = "Factory.CreateEncoder(0x70000003,128000,IHostEncoder)";

// Entries of another format are passed over without a create call, and a failed creation moves on
// to the next match, so the list other, kFormat, kFormat with a failing first creation gives two
// create calls. When all matches fail, their own error is lost and the result is E_INVALIDARG, the
// same as for a format not listed. A failure of the list call itself is returned unchanged.
INSTANTIATE_TEST_SUITE_P(
    Writer, HostEncoderConstructionTest,
    ::testing::Values(ConstructionCase{"SecondEntryAfterFailedFirst",
                                       true,
                                       {kOtherFormat, kFormat, kFormat},
                                       "Factory.CreateEncoder",
                                       1,
                                       E_FAIL,
                                       S_OK,
                                       {kListCall, kCreateCall, kCreateCall}},
                      ConstructionCase{"FirstMatchingEntry",
                                       true,
                                       {kOtherFormat, kFormat, kFormat},
                                       nullptr,
                                       0,
                                       S_OK,
                                       S_OK,
                                       {kListCall, kCreateCall}},
                      ConstructionCase{"NotListed", true, {kOtherFormat}, nullptr, 0, S_OK, E_INVALIDARG, {kListCall}},
                      ConstructionCase{"EveryEntryFails",
                                       true,
                                       {kFormat, kFormat},
                                       "Factory.CreateEncoder",
                                       0,
                                       QCOMP_E_COMPONENT_STATUS1,
                                       E_INVALIDARG,
                                       {kListCall, kCreateCall, kCreateCall}},
                      ConstructionCase{"ListFails",
                                       true,
                                       {kFormat},
                                       "Factory.GetSupportedFormats",
                                       0,
                                       E_ACCESSDENIED,
                                       E_ACCESSDENIED,
                                       {kListCall}},
                      ConstructionCase{"NoFactory", false, {kFormat}, nullptr, 0, S_OK, E_NOINTERFACE, {}}),
    CaseName<ConstructionCase>);

TEST_F(HostEncoderWriterTest, PinKeepsNoWriterWhenTheFactoryGivesNoEncoder)
{
    GiveFactory({kFormat});
    ASSERT_EQ(S_OK, m_pPin->SetOutput(kFormatCode, kCodecCode, OutPath()));
    Journal().FailOn("Factory.CreateEncoder", E_FAIL);

    // The pin is expected to return E_FAIL here, whereas the constructor alone reports
    // E_INVALIDARG when no listed entry works.
    EXPECT_EQ(E_FAIL, Pin().CreateWriter());
    EXPECT_EQ(Pin().m_pWriter, nullptr);
}

// The tag step, the initialisation and OpenFile with the record and the properties.
const std::vector<SourceProperty> kProperties = {
    {0x1001, {"Artist"}}, {0x2100, {"dropped"}}, {0x3000, {}, true}, {0x2102, {"x", "y"}}, {0x3001, {}},
};

// In the expected calls $ stands for the output path, which is known only at run time and is
// filled in by WithPath.
struct OpenCase {
    const char *name;
    DWORD dwFormat;
    bool bSource;
    std::vector<std::string> calls;
};

class HostEncoderOpenTest : public HostEncoderWriterTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(HostEncoderOpenTest, RunsTheTagStepAndOpensTheEncoderFile)
{
    const OpenCase &c = GetParam();
    if (c.bSource) {
        // The source has to reach the pin before StartFor, since the properties are read while the
        // writer starts.
        GiveSource(kProperties);
    }
    StartFor(c.dwFormat);

    // Factory calls are left out because the pin reads the factory's list as well, which would mix
    // its calls with those of the writer.
    EXPECT_EQ(WithoutFactory(Journal().Calls()), WithPath(c.calls, OutPath()));
    // OpenFile receives the pin's own path string.
    const std::vector<const void *> paths = Journal().PathsOf("Host.OpenFile");
    ASSERT_EQ(paths.size(), 1u);
    // Compares addresses, not text, so a copy of the path with equal characters would fail.
    EXPECT_EQ(paths[0], static_cast<const void *>(Pin().m_bstrFileName));
}

const std::vector<std::string> kSourceReads = {"Source.GetCount()", "Source.GetAt(0)", "Source.GetAt(1)",
                                               "Source.GetAt(2)",   "Source.GetAt(3)", "Source.GetAt(4)"};
// Three of the five entries of kProperties reach the encoder: 0x3000 and 0x3001, which carry no
// values, are left out. The 85 in the record is kStreamParam, and the 3 after the record is the
// number of properties.
const std::string kOpenWithProperties =
    "Host.OpenFile($,24/1/0/85/0/0/0,3,0x00001001/0=[Artist];0x00002100/0=[dropped];0x00002102/0=[x,y])";

// The tagged format reads the source twice, first for the tag step and then for OpenFile, and
// closes it only after the second pass. The tag step sets just 0x1001, while OpenFile also gets
// 0x2100 and 0x2102. Without a source the tag step is skipped even for the tagged format, and
// OpenFile gets no properties.
INSTANTIATE_TEST_SUITE_P(
    Writer, HostEncoderOpenTest,
    ::testing::Values(OpenCase{"TaggedFormat", kTaggedFormat, true,
                               Concat({{"Tag.Create()", "Tag.ApplyTagValue(7)", "Tag.Open($,3)", "Source.GetCount()",
                                        "Source.GetAt(0)", "Tag.SetProperty(0x00001001,[Artist])", "Source.GetAt(1)",
                                        "Source.GetAt(2)", "Source.GetAt(3)", "Source.GetAt(4)", "Tag.Close()",
                                        "Host.InitEncoder(1)"},
                                       kSourceReads,
                                       {"Source.Close()", kOpenWithProperties}})},
                      OpenCase{
                          "UntaggedFormat", kFormat, true,
                          Concat({{"Host.InitEncoder(1)"}, kSourceReads, {"Source.Close()", kOpenWithProperties}})},
                      OpenCase{"NoPropertySource",
                               kTaggedFormat,
                               false,
                               {"Host.InitEncoder(1)", "Host.OpenFile($,24/1/0/85/0/0/0,0,none)"}}),
    CaseName<OpenCase>);

TEST_F(HostEncoderWriterTest, InitialisationFailureIsReturnedBeforeOpening)
{
    GiveFactory({kFormat});
    ASSERT_EQ(S_OK, m_pPin->SetOutput(kFormatCode, kCodecCode, OutPath()));
    Journal().FailOn("Host.InitEncoder", QCOMP_E_COMPONENT_STATUS2);

    // The component's own code must come back unchanged, and the writer status stays 0 because no
    // block was refused.
    EXPECT_EQ(QCOMP_E_COMPONENT_STATUS2, m_pPin->StartWriter());
    EXPECT_EQ(Journal().Count("Host.OpenFile"), 0);
    EXPECT_EQ(Pin().WriterStatus(), 0);
}

TEST_F(HostEncoderWriterTest, RefusedBlockSetsStatus3AtOnce)
{
    StartFor(kFormat);
    Journal().FailOn("Host.Write", E_FAIL, 2);

    // 3 * 1024 stereo 16-bit frames are 12288 bytes, or three blocks of 4096. The first is written
    // and counts 1024 * 2 = 2048 samples, the second is refused, and the third never reaches the
    // encoder.
    EXPECT_EQ(E_FAIL, m_pPin->Feed(MakePcm(3 * 1024, 2, 16), 4096));
    EXPECT_EQ(Journal().Count("Host.Write"), 2);
    EXPECT_EQ(Pin().SamplesWritten64(), 2048u);
    EXPECT_EQ(Pin().WriterStatus(), 3);
}

// The end of writing: last bytes, the end call and the property refresh.
struct FinishCase {
    const char *name;
    BOOL bComplete;
    UINT cbPending;
    const char *pszFailing;
    HRESULT hrFailure;
    HRESULT hrExpected;
    std::vector<std::string> calls;
};

class HostEncoderFinishTest : public HostEncoderWriterTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(HostEncoderFinishTest, EndsTheEncoderAndRefreshesTheProperty)
{
    const FinishCase &c = GetParam();
    StartFor(kTaggedFormat);
    // A frame has 4 bytes, so cbPending must be a multiple of 4. With 1000 this makes 1024 + 250
    // frames, or 5096 bytes: one full block is written while streaming and 1000 bytes stay
    // pending.
    const std::vector<BYTE> pcm = MakePcm(4096 / 4 + c.cbPending / 4, 2, 16);
    ASSERT_EQ(S_OK, m_pPin->Feed(pcm, 1000));
    // Marks where the calls of the start and the streaming end, so that only those made by Finish
    // are compared. The failure is scripted after this point and cannot disturb the earlier steps.
    const size_t cStartCalls = Journal().Calls().size();
    if (c.pszFailing != nullptr) {
        Journal().FailOn(c.pszFailing, c.hrFailure);
    }

    EXPECT_EQ(m_pPin->Finish(c.bComplete), c.hrExpected);

    const std::vector<std::string> calls = Journal().Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(cStartCalls), calls.end()),
              WithPath(c.calls, OutPath()));
    // The end of writing counts nothing and sets no status.
    EXPECT_EQ(Pin().SamplesWritten64(), 2048u);
    EXPECT_EQ(Pin().SamplesWritten(), 2048u);
    EXPECT_EQ(Pin().WriterStatus(), 0);
    // An incomplete end does not hand over the pending bytes, so the file can equal the input only
    // after a complete, successful one.
    if (c.bComplete && SUCCEEDED(c.hrExpected)) {
        EXPECT_EQ(ReadFileBytes(OutPath()), pcm);
    }
}

// The refresh reopens the finished file, reads property 0x1207 and sets the same property again.
// It runs although these tests give the pin no property source.
const std::vector<std::string> kRefresh = {"Tag.Create()",
                                           "Tag.ApplyTagValue(7)",
                                           "Tag.Open($,2)",
                                           "Tag.GetProperty(0x00001207)",
                                           "Tag.SetProperty(0x00001207,[stored-1,stored-2])",
                                           "Tag.Close()"};

// A complete end calls WriteLast even with 0 bytes pending, then End with a zero result; an
// incomplete one goes straight to End with a failure code. An error from WriteLast or End is
// returned and stops the steps after it, so the file is not refreshed. An error in the refresh
// ends the refresh but leaves the result S_OK, as the audio is already complete.
INSTANTIATE_TEST_SUITE_P(
    Writer, HostEncoderFinishTest,
    ::testing::Values(FinishCase{"CompleteNothingPending", TRUE, 0, nullptr, S_OK, S_OK,
                                 Concat({{"Host.WriteLast(0,1)", "Host.End(0x00000000)"}, kRefresh})},
                      FinishCase{"CompletePending", TRUE, 1000, nullptr, S_OK, S_OK,
                                 Concat({{"Host.WriteLast(1000,1)", "Host.End(0x00000000)"}, kRefresh})},
                      FinishCase{"Incomplete", FALSE, 1000, nullptr, S_OK, S_OK,
                                 Concat({{"Host.End(0x80040B09)"}, kRefresh})},
                      FinishCase{"WriteLastFails", TRUE, 0, "Host.WriteLast", E_FAIL, E_FAIL, {"Host.WriteLast(0,1)"}},
                      FinishCase{"EndFails",
                                 TRUE,
                                 0,
                                 "Host.End",
                                 QCOMP_E_COMPONENT_STATUS1,
                                 QCOMP_E_COMPONENT_STATUS1,
                                 {"Host.WriteLast(0,1)", "Host.End(0x00000000)"}},
                      FinishCase{"RefreshFailsQuietly",
                                 TRUE,
                                 0,
                                 "Tag.SetProperty",
                                 E_FAIL,
                                 S_OK,
                                 {"Host.WriteLast(0,1)", "Host.End(0x00000000)", "Tag.Create()", "Tag.ApplyTagValue(7)",
                                  "Tag.Open($,2)", "Tag.GetProperty(0x00001207)",
                                  "Tag.SetProperty(0x00001207,[stored-1,stored-2])"}}),
    CaseName<FinishCase>);

} // namespace
