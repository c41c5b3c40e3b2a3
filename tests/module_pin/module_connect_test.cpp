// Which inputs the pin accepts, and connections that fail cleanly before any
// file is written.
#include <filesystem>
#include <qds/uuids.h>

#include "tests/support/case_name.h"
#include "tests/module_pin/module_pin_fixture.h"

namespace {

struct AcceptCase {
    const char *pszName;
    std::vector<BYTE> formatBlock;
    HRESULT hr;
};

// Builds a wave format block and then cuts or zero-extends it to cbSize bytes. The bit width
// occupies bytes 14 and 15, so 16 bytes are the least that hold it whole; 15 cut it in half and 14
// drop it.
std::vector<BYTE> Block(DWORD nRate, WORD nChannels, WORD nBits, size_t cbSize = 18)
{
    std::vector<BYTE> block = MakeWaveFormatBlock({nRate, nChannels, nBits});
    block.resize(cbSize);
    return block;
}

class QueryAccept : public ModulePinTest, public ::testing::WithParamInterface<AcceptCase> {};

// No output format is configured, so the answers are those of a new converter. The media type is
// otherwise left empty, which leaves the format block as the only thing that can decide.
TEST_P(QueryAccept, AnswersForTheFormatBlockAlone)
{
    const AcceptCase &c = GetParam();
    const CConverter converter = NewConverter();
    ASSERT_TRUE(converter.pInput);
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Video; // neither the types nor wFormatTag are examined
    // The parameter is const while pbFormat points to writable bytes, so the test passes a copy
    // that lives through the call.
    std::vector<BYTE> block = c.formatBlock;
    mt.cbFormat = static_cast<ULONG>(block.size());
    mt.pbFormat = block.empty() ? nullptr : block.data();
    // A refusal is S_FALSE, which SUCCEEDED would count as success, so the exact code is compared.
    EXPECT_EQ(c.hr, converter.pInput->QueryAccept(&mt));
}

// The two short records mark the limit: 16 bytes are accepted and 15 are refused, with otherwise
// usable values. An absent block is refused with S_FALSE too, not with an error code.
INSTANTIATE_TEST_SUITE_P(Formats, QueryAccept,
                         ::testing::Values(AcceptCase{"Stereo16At44100", Block(44100, 2, 16), S_OK},
                                           AcceptCase{"Mono24At176400", Block(176400, 1, 24), S_OK},
                                           AcceptCase{"PlainPcmRecordOf16Bytes", Block(8000, 2, 16, 16), S_OK},
                                           AcceptCase{"SixChannelsWithTheDefaultCodec", Block(44100, 6, 16), S_FALSE},
                                           AcceptCase{"EightBits", Block(44100, 2, 8), S_FALSE},
                                           AcceptCase{"TwentyBits", Block(44100, 2, 20), S_FALSE},
                                           AcceptCase{"ThirtyTwoBits", Block(44100, 2, 32), S_FALSE},
                                           AcceptCase{"Rate44000", Block(44000, 2, 16), S_FALSE},
                                           AcceptCase{"FormatBlockOf15Bytes", Block(44100, 2, 16, 15), S_FALSE},
                                           AcceptCase{"NoFormatBlock", {}, S_FALSE}),
                         CaseName());

// formatBlock describes the input, while dwFormat and nOutChannels are the output settings. A case
// can fail through the input alone or through the pair, as with stereo input and six output
// channels.
struct RefusedCase {
    const char *pszName;
    std::vector<BYTE> formatBlock;
    DWORD dwFormat;
    DWORD nOutChannels;
};

class RefusedConnection : public ModulePinTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedConnection, FailsWithoutWritingAFile)
{
    const RefusedCase &c = GetParam();
    const std::string path = Path("refused.wav");
    const CConverter converter = NewConverter();
    ASSERT_TRUE(converter.pControl);
    // Configure accepts every one of these settings; the refusal comes only when the input
    // connects and the two sides can be compared.
    ASSERT_EQ(S_OK, converter.Configure(c.dwFormat, 44100, c.nOutChannels, path));
    // 100 stereo frames of 16 bits are 400 bytes, a single sample. The data matters little, since
    // the connection must fail before it is delivered.
    const StreamResult result =
        StreamThrough(converter.pFilter.Get(), converter.pInput.Get(), c.formatBlock, MakePcm(100, 2, 16), {400});
    EXPECT_TRUE(FAILED(result.hrConnect));
    EXPECT_FALSE(std::filesystem::exists(path));
    // EndWriting fails when there is no writer, so this shows that the refused connection left
    // none behind.
    EXPECT_EQ(E_FAIL, converter.pControl->EndWriting());
    DWORD dwFormat = 0;
    converter.pControl->GetOutputFormatValue(&dwFormat);
    // The failed connection must not reset the chosen output format.
    EXPECT_EQ(c.dwFormat, dwFormat);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RefusedConnection,
                         ::testing::Values(RefusedCase{"ShortFormatBlock", Block(44100, 2, 16, 14), kWaveFormat, 2},
                                           RefusedCase{"UnsupportedWidth", Block(44100, 2, 8), kWaveFormat, 2},
                                           RefusedCase{"UnsupportedRate", Block(44000, 2, 16), kWaveFormat, 2},
                                           RefusedCase{"StereoToSixChannels", Block(44100, 2, 16), kWaveFormat, 6},
                                           RefusedCase{"SixToStereo", Block(44100, 6, 16), kWaveFormat, 2},
                                           RefusedCase{"MonoToSixChannels", Block(44100, 1, 24), kWaveFormat, 6},
                                           RefusedCase{"WaveWithAnotherCodec", Block(44100, 2, 16), 0x10020010, 2}),
                         CaseName());

} // namespace
