// The Tamo, MPEG-4 and Vexa writers driven directly on a real input pin, with
// the encoder components replaced by scripted doubles registered in-process.
#include <gtest/gtest.h>
#include <quarnel/quarnelconv.h>

#include <cstring>

#include "tests/components/component_doubles.h"
#include "tests/components/expected_calls.h"
#include "tests/components/double_object.h"
#include "tests/components/encoder_doubles.h"
#include "tests/writers/writer_pin_fixture.h"
#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"
#include "writers/format_tamo.h"
#include "tests/support/case_name.h"

namespace {

// These codes go to SetOutput as the format. The three Tamo codes lead to the same component but
// differ in the initialisation call it gets.
constexpr WORD kVexa = 1;
constexpr WORD kTamo = 4;
constexpr WORD kTamoMode = 6;
constexpr WORD kTamoMode2 = 9;
constexpr WORD kMp4 = 0x1004;

// The same 20 bytes in both spellings. The journal and the file check print upper case, so
// starting from the lower-case text shows whether a writer left the pin's text alone or rewrote
// it.
const std::string kGivenId = "00AB0F0102030405060708090A0B0C0D0E0F1011";
const std::string kGivenIdLower = "00ab0f0102030405060708090a0b0c0d0e0f1011";
const std::string kZeroId(40, '0');

// The encoder doubles put the identifier at the very start of their output. A file too short to
// hold one gives an empty string instead of a read past its end.
std::string FileIdOf(const std::vector<BYTE> &file)
{
    return file.size() < QCOMP_FILE_ID_BYTES ? std::string() : FileIdText(file.data());
}

class ComponentWriterTest : public WriterPinTest {
protected:
    // The dollar sign in an expected call stands for the output path, which the fixture knows and
    // the static case tables cannot.
    std::vector<std::string> Expected(std::vector<std::string> calls) const { return WithPath(calls, OutPath()); }

    void Configure(WORD wFormatCode, WORD wCodecCode)
    {
        // A failing ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(S_OK, m_pPin->SetOutput(wFormatCode, wCodecCode, OutPath()));
    }
    // Has to run before StartWriter, which decides by the flag and the text how the output is
    // opened. The copy includes the terminator, since the text is read back as a C string.
    void GiveFileId(const std::string &text)
    {
        std::memcpy(Pin().m_szFileId, text.c_str(), text.size() + 1);
        Pin().m_bFileIdGiven = TRUE;
    }
};

// Obtaining and initialising the component, and opening the output.
struct StartCase {
    const char *name;
    WORD wFormatCode;
    WORD wCodecCode;
    // The value 17 changes the initialisation under kTamoMode, while kTamoMode2 gives the same
    // call with 17 as with -1.
    LONG lCodecVariant;
    UINT nBitRate;
    // Reaches the Vexa component when the bit rate is 0. With a bit rate of 256000 the level 5 is
    // passed over and InitEncoder is called instead of InitEncoderLevel.
    UINT nBitRateLevel;
    std::vector<std::string> calls;
};

// The fixture already derives from the gtest Test class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ComponentStartTest : public ComponentWriterTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ComponentStartTest, ObtainsInitialisesAndOpensInOrder)
{
    const StartCase &c = GetParam();
    Configure(c.wFormatCode, c.wCodecCode);
    // Set straight on the pin after SetOutput and before StartWriter, which turns them into the
    // arguments of the initialisation call.
    Pin().m_lCodecVariant = c.lCodecVariant;
    Pin().m_nBitRate = c.nBitRate;
    Pin().m_nBitRateLevel = c.nBitRateLevel;

    EXPECT_EQ(S_OK, m_pPin->StartWriter());

    // The whole journal is compared, so an additional call or a different order fails as well.
    EXPECT_EQ(Journal().Calls(), Expected(c.calls));
    // No identifier was given, so the one the component generated must come back into the pin's
    // text and also stand in the file.
    EXPECT_EQ(std::string(Pin().m_szFileId), GeneratedFileIdText());
    EXPECT_EQ(FileIdOf(ReadFileBytes(OutPath())), GeneratedFileIdText());
    EXPECT_EQ(Pin().WriterStatus(), 0);
}

// The codec code is translated on its way to the component: 16 arrives as 1, 18 as 3 and, for
// MPEG-4, 24 as 10. The last argument of InitEncoderMode is 1 for kTamoMode, 2 for kTamoMode2, and
// 3 for kTamoMode with variant 17.
INSTANTIATE_TEST_SUITE_P(
    Writers, ComponentStartTest,
    ::testing::Values(
        StartCase{
            "TamoPlain", kTamo, 16, -1, 0, 4, {"Tamo.Create()", "Tamo.InitEncoder(0,1,0)", "Tamo.OpenOutput($,1,0,0)"}},
        StartCase{"TamoModeDefault",
                  kTamoMode,
                  18,
                  -1,
                  192000,
                  4,
                  {"Tamo.Create()", "Tamo.InitEncoderMode(192000,3,0,1)", "Tamo.OpenOutput($,1,0,0)"}},
        StartCase{"TamoModeVariant17",
                  kTamoMode,
                  1,
                  17,
                  128000,
                  4,
                  {"Tamo.Create()", "Tamo.InitEncoderMode(128000,4,0,3)", "Tamo.OpenOutput($,1,0,0)"}},
        StartCase{"TamoMode2",
                  kTamoMode2,
                  16,
                  -1,
                  0,
                  4,
                  {"Tamo.Create()", "Tamo.InitEncoderMode(0,1,0,2)", "Tamo.OpenOutput($,1,0,0)"}},
        StartCase{"TamoMode2IgnoresVariant",
                  kTamoMode2,
                  16,
                  17,
                  0,
                  4,
                  {"Tamo.Create()", "Tamo.InitEncoderMode(0,1,0,2)", "Tamo.OpenOutput($,1,0,0)"}},
        StartCase{"Mp4",
                  kMp4,
                  24,
                  -1,
                  96000,
                  4,
                  {"Mp4.Create()", "Mp4.InitEncoder(96000,10,0)", "Mp4.OpenOutput($,2147483647,0,0)"}},
        StartCase{"VexaLevel",
                  kVexa,
                  16,
                  -1,
                  0,
                  5,
                  {"Vexa.Create()", "Vexa.InitEncoderLevel(5,0)", "Vexa.OpenOutput($,1,0,0)"}},
        StartCase{"VexaBitRate",
                  kVexa,
                  18,
                  -1,
                  256000,
                  5,
                  {"Vexa.Create()", "Vexa.InitEncoder(256000,3,0)", "Vexa.OpenOutput($,1,0,0)"}}),
    CaseName<StartCase>);

// Given and generated file identifiers.
struct FileIdCase {
    const char *name;
    WORD wFormatCode;
    WORD wCodecCode;
    const std::string *pGivenText; // none: the component generates one
    std::vector<std::string> openCalls;
    // The pin's text after the start. It differs from idInFile when a writer keeps the given
    // lower-case spelling, because idInFile is printed from the bytes in the file.
    std::string textAfter;
    std::string idInFile;
};

class ComponentFileIdTest : public ComponentWriterTest, public ::testing::WithParamInterface<FileIdCase> {};

TEST_P(ComponentFileIdTest, HandsOverOrStoresTheIdentifier)
{
    const FileIdCase &c = GetParam();
    Configure(c.wFormatCode, c.wCodecCode);
    // Without a given text the pin's flag stays as the fixture left it, and the component is
    // expected to make up an identifier.
    if (c.pGivenText != nullptr) {
        GiveFileId(*c.pGivenText);
    }

    EXPECT_EQ(S_OK, m_pPin->StartWriter());

    std::vector<std::string> calls = Journal().Calls();
    // What is left begins with the identifier interface query, where there is one, and ends with
    // the opening.
    calls.erase(calls.begin(), calls.begin() + 2); // creation and initialisation
    EXPECT_EQ(calls, Expected(c.openCalls));
    EXPECT_EQ(std::string(Pin().m_szFileId), c.textAfter);
    EXPECT_EQ(FileIdOf(ReadFileBytes(OutPath())), c.idInFile);
    // The component gets a copy of the path, not the pin's own string.
    const std::string opened = c.openCalls.back().substr(0, c.openCalls.back().find('('));
    // The opening is the last expected call, and its name is cut at the bracket:
    // Tamo.OpenOutputWithId($,1,0,0,...) is looked up as Tamo.OpenOutputWithId.
    const std::vector<const void *> paths = Journal().PathsOf(opened);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_NE(paths[0], static_cast<const void *>(Pin().m_bstrFileName));
}

// Tamo and Vexa take an identifier through a separate interface, hence the QueryInterface before
// the opening, while Mp4 has OpenOutputWithId on the interface already held. Tamo and Mp4 leave
// the given spelling in the pin, and Vexa writes it back in upper case.
INSTANTIATE_TEST_SUITE_P(
    Writers, ComponentFileIdTest,
    ::testing::Values(
        FileIdCase{"TamoGenerated",
                   kTamo,
                   16,
                   nullptr,
                   {"Tamo.OpenOutput($,1,0,0)"},
                   GeneratedFileIdText(),
                   GeneratedFileIdText()},
        FileIdCase{"TamoGivenKeepsText",
                   kTamo,
                   16,
                   &kGivenIdLower,
                   {"Tamo.QueryInterface(ITamoFileId)", "Tamo.OpenOutputWithId($,1,0,0," + kGivenId + ")"},
                   kGivenIdLower,
                   kGivenId},
        FileIdCase{"TamoGivenZeros",
                   kTamo,
                   16,
                   &kZeroId,
                   {"Tamo.QueryInterface(ITamoFileId)", "Tamo.OpenOutputWithId($,1,0,0," + kZeroId + ")"},
                   kZeroId,
                   kZeroId},
        FileIdCase{"Mp4GivenZerosCountAsNone",
                   kMp4,
                   2,
                   &kZeroId,
                   {"Mp4.OpenOutput($,2147483647,0,0)"},
                   GeneratedFileIdText(),
                   GeneratedFileIdText()},
        FileIdCase{"Mp4GivenKeepsText",
                   kMp4,
                   2,
                   &kGivenIdLower,
                   {"Mp4.OpenOutputWithId($,2147483647,0,0," + kGivenId + ")"},
                   kGivenIdLower,
                   kGivenId},
        FileIdCase{"VexaGivenIsRewritten",
                   kVexa,
                   16,
                   &kGivenIdLower,
                   {"Vexa.QueryInterface(IVexaFileId)", "Vexa.OpenOutputWithId($,1,0,0," + kGivenId + ")"},
                   kGivenId,
                   kGivenId},
        FileIdCase{"VexaGenerated",
                   kVexa,
                   16,
                   nullptr,
                   {"Vexa.OpenOutput($,1,0,0)"},
                   GeneratedFileIdText(),
                   GeneratedFileIdText()}),
    CaseName<FileIdCase>);

// Only 44100 Hz stereo output: no component is created otherwise.
struct OutputCase {
    WORD wFormatCode;
    UINT nRate;
    UINT nChannels;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of OutputCase.
// The cases have no name field, and this text identifies them in a failure message.
void PrintTo(const OutputCase &c, std::ostream *pOut)
{
    *pOut << "format code " << c.wFormatCode << ", " << c.nRate << " Hz, " << c.nChannels << " channels";
}

class ComponentOutputTest : public ComponentWriterTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(ComponentOutputTest, RefusesOutputOtherThan44100HzStereo)
{
    const OutputCase &c = GetParam();
    Configure(c.wFormatCode, 16);
    // Overrides the output format after SetOutput, so that StartWriter is the step that meets the
    // unsupported values.
    Pin().m_nOutSampleRate = c.nRate;
    Pin().m_nOutChannels = c.nChannels;

    EXPECT_EQ(QCONV_E_FORMAT_NOT_SUPPORTED, m_pPin->StartWriter());
    // Even the creation of a component is journalled, so an empty journal shows that the format is
    // checked first.
    EXPECT_TRUE(Journal().Calls().empty());
}

// Each case breaks one condition and keeps the other, either the rate at 48000 Hz or the channel
// count at 1, so both checks are exercised on their own.
INSTANTIATE_TEST_SUITE_P(Writers, ComponentOutputTest,
                         ::testing::Values(OutputCase{kTamo, 48000, 2}, OutputCase{kTamo, 44100, 1},
                                           OutputCase{kMp4, 48000, 2}, OutputCase{kMp4, 44100, 1},
                                           OutputCase{kVexa, 48000, 2}, OutputCase{kVexa, 44100, 1}));

TEST_F(ComponentWriterTest, TamoWriterRefusesOtherFormatCodes)
{
    // The pin is set up for Vexa and the Tamo writer is then started by hand, which goes round the
    // choice of writer that StartWriter would make from the format code.
    Configure(kVexa, 16);
    CFormatTamo writer;
    EXPECT_EQ(E_FAIL, writer.StartWriting(&Pin()));
    EXPECT_TRUE(Journal().Calls().empty());
}

// Objects the host handed over are used as they are: no initialisation call.
struct HostObjectCase {
    const char *name;
    WORD wFormatCode;
    // Null when no identifier is given, as in FileIdCase.
    const std::string *pGivenText;
    std::vector<std::string> calls;
};

class ComponentHostObjectTest : public ComponentWriterTest, public ::testing::WithParamInterface<HostObjectCase> {};

TEST_P(ComponentHostObjectTest, UsesTheHostObjectWithoutInitialisation)
{
    const HostObjectCase &c = GetParam();
    Configure(c.wFormatCode, 16);
    if (c.pGivenText != nullptr) {
        GiveFileId(*c.pGivenText);
    }
    // The host pointer must be in place before StartWriter, which otherwise creates a component of
    // its own.
    if (c.wFormatCode == kVexa) {
        auto *pVexa = new CVexaWriterDouble(m_pDoubles->Journal());
        pVexa->QueryInterface(IID_IVexaWriterEx, reinterpret_cast<void **>(&Pin().m_pHostVexaWriter));
        // QueryInterface took a reference for the pin's member, so the one from creation is given
        // up here and the member is left as the owner.
        pVexa->Release();
    } else {
        auto *pTamo = new CTamoEncoderDouble(m_pDoubles->Journal());
        pTamo->QueryInterface(IID_ITamoEncoder, reinterpret_cast<void **>(&Pin().m_pHostTamoEncoder));
        pTamo->Release();
    }

    EXPECT_EQ(S_OK, m_pPin->StartWriter());
    // The expected calls contain no Create and no initialisation, and the queries made above to
    // fill the host pointers must not show up either.
    EXPECT_EQ(Journal().Calls(), Expected(c.calls));
}

// A given identifier is handled as for a created component: the host's object is asked for
// ITamoFileId and then opened with the identifier.
INSTANTIATE_TEST_SUITE_P(Writers, ComponentHostObjectTest,
                         ::testing::Values(HostObjectCase{"Tamo", kTamoMode, nullptr, {"Tamo.OpenOutput($,1,0,0)"}},
                                           HostObjectCase{"TamoGivenId",
                                                          kTamo,
                                                          &kGivenId,
                                                          {"Tamo.QueryInterface(ITamoFileId)",
                                                           "Tamo.OpenOutputWithId($,1,0,0," + kGivenId + ")"}},
                                           HostObjectCase{"Vexa", kVexa, nullptr, {"Vexa.OpenOutput($,1,0,0)"}}),
                         CaseName<HostObjectCase>);

// Whole blocks while streaming, the pending bytes at the end.
struct FinishCase {
    const char *name;
    WORD wFormatCode;
    WORD wCodecCode;
    // Passed as the second argument of the last Encode call; whole blocks are encoded with 0
    // there.
    UINT nFinishMode;
    // FALSE ends the writing without encoding the pending bytes, which are then lost.
    BOOL bComplete;
};

class ComponentFinishTest : public ComponentWriterTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(ComponentFinishTest, EncodesWholeBlocksThenThePendingBytes)
{
    const FinishCase &c = GetParam();
    Configure(c.wFormatCode, c.wCodecCode);
    Pin().m_nFinishMode = c.nFinishMode;
    // 13288 bytes, or 3322 frames of 4 bytes: three whole blocks of 4096 and 1000 bytes that stay
    // pending.
    const std::vector<BYTE> pcm = MakePcm((3 * 4096 + 1000) / 4, 2, 16);
    ASSERT_EQ(S_OK, m_pPin->StartWriter());
    // Taken after the start, so the encoder is part of the count and its release shows as one
    // less.
    const long cLiveStarted = LiveDoubles();

    ASSERT_EQ(S_OK, m_pPin->Feed(pcm, 1000));
    EXPECT_EQ(Pin().m_pWriter->PendingBytes(), 1000u);
    EXPECT_EQ(S_OK, m_pPin->Finish(c.bComplete));

    const std::string name = c.wFormatCode == kMp4 ? "Mp4" : c.wFormatCode == kVexa ? "Vexa" : "Tamo";
    std::vector<std::string> encodes(3, name + ".Encode(4096,0)");
    // An incomplete finish must leave the three whole blocks as the complete list of Encode calls.
    if (c.bComplete) {
        encodes.push_back(name + ".Encode(1000," + std::to_string(c.nFinishMode) + ")");
    }
    EXPECT_EQ(Journal().CallsOf(name + ".Encode"), encodes);
    // Samples are 2 bytes each and counted per channel: 6144 from the whole blocks, and 6644 once
    // the pending 1000 bytes are encoded.
    const UINT nSamples = 3 * 2048 + (c.bComplete ? 500 : 0);
    EXPECT_EQ(Pin().SamplesWritten(), nSamples);
    EXPECT_EQ(Pin().SamplesWritten64(), nSamples);
    // The encoder is released in both cases, which closes its file.
    EXPECT_EQ(LiveDoubles(), cLiveStarted - 1);
    // Writing can be finished once; a second attempt fails even if the first was an incomplete
    // one.
    EXPECT_EQ(E_FAIL, m_pPin->Finish(TRUE));
    std::vector<BYTE> expected(kGeneratedFileId, kGeneratedFileId + QCOMP_FILE_ID_BYTES);
    // The file is the 20 identifier bytes followed by the stream, 13308 bytes when complete and
    // 12308 when the pending 1000 are dropped.
    expected.insert(expected.end(), pcm.begin(), pcm.end() - (c.bComplete ? 0 : 1000));
    EXPECT_EQ(ReadFileBytes(OutPath()), expected);
}

// The complete cases cover the finish modes 1 and 2. In the incomplete ones no last call is made,
// so the mode does not reach the component.
INSTANTIATE_TEST_SUITE_P(Writers, ComponentFinishTest,
                         ::testing::Values(FinishCase{"TamoComplete", kTamo, 16, 2, TRUE},
                                           FinishCase{"Mp4CompleteMode1", kMp4, 2, 1, TRUE},
                                           FinishCase{"VexaComplete", kVexa, 16, 2, TRUE},
                                           FinishCase{"TamoIncomplete", kTamo, 16, 2, FALSE},
                                           FinishCase{"Mp4Incomplete", kMp4, 2, 2, FALSE},
                                           FinishCase{"VexaIncomplete", kVexa, 16, 1, FALSE}),
                         CaseName<FinishCase>);

// A refused Encode becomes the writer status, and the thread is held for a second.
struct EncodeFailureCase {
    const char *name;
    WORD wFormatCode;
    WORD wCodecCode;
    const char *pszMethod;
    HRESULT hr;
    int nFailingCall; // 4: the last call, from FinishWriting
    // The two component status codes give 1 and 2, and another failure such as E_ACCESSDENIED
    // gives 3.
    BYTE bStatus;
};

class ComponentEncodeFailureTest : public ComponentWriterTest,
                                   public ::testing::WithParamInterface<EncodeFailureCase> {};

TEST_P(ComponentEncodeFailureTest, SetsTheStatusAndReturnsTheCode)
{
    const EncodeFailureCase &c = GetParam();
    Configure(c.wFormatCode, c.wCodecCode);
    // Arranged before the start; the count picks which Encode call is refused and lets the earlier
    // ones through.
    Journal().FailOn(c.pszMethod, c.hr, c.nFailingCall);
    ASSERT_EQ(S_OK, m_pPin->StartWriter());

    const HRESULT hrFeed = m_pPin->Feed(MakePcm((3 * 4096 + 1000) / 4, 2, 16), 1000);
    // The data holds three whole blocks, so the calls 1 to 3 fall into Feed and the fourth into
    // Finish.
    if (c.nFailingCall <= 3) {
        EXPECT_EQ(hrFeed, c.hr);
        EXPECT_EQ(Journal().Count(c.pszMethod), c.nFailingCall);
        // The refused block is not counted: a failure in call 2 leaves 2048 samples, and one in
        // call 1 leaves none.
        EXPECT_EQ(Pin().SamplesWritten64(), static_cast<ULONGLONG>(c.nFailingCall - 1) * 2048);
        // The encoder stays held after a failed block.
        EXPECT_EQ(S_OK, m_pPin->Finish(FALSE));
    } else {
        // Feeding is not affected, as the 1000 bytes are just kept. Their refusal surfaces in
        // Finish, and their 500 samples are not added to the 6144.
        EXPECT_EQ(hrFeed, S_OK);
        EXPECT_EQ(m_pPin->Finish(TRUE), c.hr);
        EXPECT_EQ(Pin().SamplesWritten64(), 3u * 2048);
        // The last call's failure releases the encoder at once.
        EXPECT_EQ(E_FAIL, m_pPin->Finish(TRUE));
    }
    EXPECT_EQ(Pin().WriterStatus(), c.bStatus);
    // Exactly one hold is expected, so the Finish call that follows the failure must not add
    // another.
    EXPECT_EQ(m_sleeps.Requests(), std::vector<DWORD>{1000});
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ComponentEncodeFailureTest,
    ::testing::Values(EncodeFailureCase{"TamoStatus1", kTamo, 16, "Tamo.Encode", QCOMP_E_COMPONENT_STATUS1, 2, 1},
                      EncodeFailureCase{"Mp4Status2", kMp4, 2, "Mp4.Encode", QCOMP_E_COMPONENT_STATUS2, 2, 2},
                      EncodeFailureCase{"VexaOtherCode", kVexa, 16, "Vexa.Encode", E_ACCESSDENIED, 1, 3},
                      EncodeFailureCase{"TamoLastCall", kTamo, 16, "Tamo.Encode", QCOMP_E_COMPONENT_STATUS1, 4, 1}),
    CaseName<EncodeFailureCase>);

// A component that cannot be obtained, initialised or opened fails the start; the status stays 0.
struct StartFailureCase {
    const char *name;
    WORD wFormatCode;
    WORD wCodecCode;
    bool bGivenId;
    const char *pszMethod;
    // What the component double returns from pszMethod, as opposed to hrStart, which is what
    // StartWriter hands on.
    HRESULT hr;
    HRESULT hrStart;
};

class ComponentStartFailureTest : public ComponentWriterTest, public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(ComponentStartFailureTest, ReturnsTheMappedFailure)
{
    const StartFailureCase &c = GetParam();
    Configure(c.wFormatCode, c.wCodecCode);
    if (c.bGivenId) {
        GiveFileId(kGivenId);
    }
    // No call number is given here; the count below shows that the method is called once and not
    // tried again.
    Journal().FailOn(c.pszMethod, c.hr);

    EXPECT_EQ(m_pPin->StartWriter(), c.hrStart);
    EXPECT_EQ(Journal().Count(c.pszMethod), 1);
    EXPECT_EQ(Pin().WriterStatus(), 0);
    // A failed start leaves the pin's text as it was: the given identifier, or empty, but not a
    // generated one.
    EXPECT_EQ(std::string(Pin().m_szFileId), c.bGivenId ? kGivenId : std::string());
}

constexpr HRESULT kNotRegistered = REGDB_E_CLASSNOTREG;

// Tamo and Mp4 failures pass through unchanged. Vexa passes on a failed initialisation but turns a
// failed opening, or a missing identifier interface, into E_FAIL. The cases for QueryInterface and
// OpenOutputWithId need a given identifier, since those methods are not called without one.
INSTANTIATE_TEST_SUITE_P(
    Writers, ComponentStartFailureTest,
    ::testing::Values(
        StartFailureCase{"TamoNotRegistered", kTamo, 16, false, "Tamo.Create", kNotRegistered, kNotRegistered},
        StartFailureCase{"TamoInit", kTamoMode, 16, false, "Tamo.InitEncoderMode", QCOMP_E_COMPONENT_STATUS2,
                         QCOMP_E_COMPONENT_STATUS2},
        StartFailureCase{"TamoOpen", kTamo, 16, false, "Tamo.OpenOutput", QCOMP_E_COMPONENT_STATUS1,
                         QCOMP_E_COMPONENT_STATUS1},
        StartFailureCase{"TamoNoFileIdInterface", kTamo, 16, true, "Tamo.QueryInterface", E_NOINTERFACE, E_NOINTERFACE},
        StartFailureCase{"Mp4Init", kMp4, 2, false, "Mp4.InitEncoder", E_OUTOFMEMORY, E_OUTOFMEMORY},
        StartFailureCase{"Mp4OpenWithId", kMp4, 2, true, "Mp4.OpenOutputWithId", QCOMP_E_COMPONENT_STATUS1,
                         QCOMP_E_COMPONENT_STATUS1},
        StartFailureCase{"VexaInit", kVexa, 16, false, "Vexa.InitEncoderLevel", QCOMP_E_COMPONENT_STATUS1,
                         QCOMP_E_COMPONENT_STATUS1},
        StartFailureCase{"VexaOpen", kVexa, 16, false, "Vexa.OpenOutput", QCOMP_E_COMPONENT_STATUS1, E_FAIL},
        StartFailureCase{"VexaNoFileIdInterface", kVexa, 16, true, "Vexa.QueryInterface", E_NOINTERFACE, E_FAIL},
        StartFailureCase{"VexaOpenWithId", kVexa, 16, true, "Vexa.OpenOutputWithId", QCOMP_E_COMPONENT_STATUS2,
                         E_FAIL}),
    CaseName<StartFailureCase>);

} // namespace
