// The host's format table: what it says of values without a row of their own
// (an embedder's -f 0x...), the channel counts as users read them, and the rate
// chosen when -r gives none.
#include <quarnel/quarnelconv.h>
#include <gtest/gtest.h>

#include "host/options/format_options.h"
#include "host/options/output_formats.h"

namespace {

TEST(OutputFormats, ValuesWithoutARowAreDescribedByTheirWriter)
{
    struct CCase {
        DWORD dwValue;
        EBitRates eBitRates;
        EFileId eFileId;
        bool bId3v2Tags;
        bool bCanBeEmpty;
        uint64_t nMaxFileBytes;
    };
    const CCase cases[] = {
        // Another codec code of the Vorbis writer, and the Opus writer's modes.
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_VEXA, 18), EBitRates::Range, EFileId::Given, false, true, 0},
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_TAMO_MODE, 1), EBitRates::Range, EFileId::Given, false, true, 0},
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_TAMO_MODE2, 18), EBitRates::Range, EFileId::Given, false, true, 0},
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_MP4, 1), EBitRates::Range, EFileId::Derived, false, false, 0},
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_WAVE, 5), EBitRates::None, EFileId::None, true, true,
         QCONV_WAVE_MAX_FILE_BYTES},
        // Host-encoded codes: no encoder of quarnel's, so the bit rate is passed on.
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_HOST_PCM, 5), EBitRates::AsGiven, EFileId::None, false, true, 0},
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_HOST_TAGGED, 1), EBitRates::AsGiven, EFileId::None, false, true, 0},
        {0x30000001u, EBitRates::AsGiven, EFileId::None, false, true, 0},
    };
    for (const CCase &c : cases) {
        const COutputFormat format = FormatOfValue(c.dwValue);
        EXPECT_EQ(format.dwValue, c.dwValue);
        EXPECT_EQ(format.pszName, nullptr) << std::hex << c.dwValue;
        EXPECT_TRUE(format.channels.IsAny()) << "the converter checks the channels of " << std::hex << c.dwValue;
        EXPECT_EQ(format.rates.Only(), 0u) << std::hex << c.dwValue;
        EXPECT_EQ(format.bitRates.eRule, c.eBitRates) << std::hex << c.dwValue;
        EXPECT_EQ(format.eFileId, c.eFileId) << std::hex << c.dwValue;
        EXPECT_EQ(format.bId3v2Tags, c.bId3v2Tags) << std::hex << c.dwValue;
        EXPECT_EQ(format.bCanBeEmpty, c.bCanBeEmpty) << std::hex << c.dwValue;
        EXPECT_EQ(format.nMaxFileBytes, c.nMaxFileBytes) << std::hex << c.dwValue;
        EXPECT_EQ(format.eEncoder, EHostEncoder::None) << std::hex << c.dwValue;
    }
    EXPECT_EQ(FileKindOfValue(QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_TAMO_MODE2, 1)), kFormatCodeHostOpus);
}

TEST(OutputFormats, ChannelCountsReadAsUsersWriteThem)
{
    EXPECT_EQ(CChannelCounts::UpTo(QCONV_MAX_CHANNELS).Text(), "1 to 8");
    EXPECT_EQ((CChannelCounts{1, 2, 6}).Text(), "1, 2 or 6");
    EXPECT_EQ((CChannelCounts{1, 2}).Text(), "1 or 2");
    const CChannelCounts stereo = {2};
    EXPECT_EQ(stereo.Text(), "2");
    EXPECT_EQ(stereo.Only(), 2u);
    EXPECT_TRUE(stereo.TakesInput(1)) << "a mono input is doubled";
    EXPECT_FALSE(stereo.TakesInput(6));
    EXPECT_EQ((CChannelCounts{1, 2}).Only(), 0u);
}

TEST(OutputFormats, RateWithoutMinusRIsOneTheFormatTakes)
{
    struct CCase {
        const char *pszFormat;
        DWORD nInput;
        DWORD nExpected;
    };
    const CCase cases[] = {
        {"wav", 47999, 48000},  {"wav", 192000, 192000}, {"wav", 200000, 192000}, {"flac", 7000, 8000},
        {"mp3", 22050, 22050},  {"mp3", 96000, 48000},   {"mp3", 88200, 44100},   {"mp3", 176400, 44100},
        {"mp3", 192000, 48000}, {"mp3", 50000, 44100},   {"ogg", 22050, 44100},   {"m4a", 96000, 44100},
    };
    for (const CCase &c : cases) {
        const COutputFormat *format = FindFormatByName(c.pszFormat);
        ASSERT_NE(format, nullptr) << c.pszFormat;
        EXPECT_EQ(DefaultOutputRate(*format, c.nInput), c.nExpected) << c.pszFormat << " from " << c.nInput;
    }
}

} // namespace
