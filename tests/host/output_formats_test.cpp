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
    // One row per value, with the properties that FormatOfValue must derive from the number alone.
    struct CCase {
        DWORD dwValue;
        EBitRates eBitRates;
        EFileId eFileId;
        bool bId3v2Tags;
        bool bCanBeEmpty;
        // Zero in every row but the WAVE one, the only value here with a file size limit.
        uint64_t nMaxFileBytes;
        bool bComponent; // a bundled component's: 44100 Hz stereo whatever the codec code
    };
    // The rows fall into groups by format code. The MPEG-4 values are the only ones that derive
    // their file id and cannot be empty, and the WAVE value is the only one that takes ID3v2 tags.
    const CCase cases[] = {
        // The Vorbis writer's codec codes, the Opus writer's modes and the MPEG-4 writer's .m4a and ADTS.
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_VEXA, 16), EBitRates::Range, EFileId::Given, false, true, 0, true},
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_VEXA, 18), EBitRates::Range, EFileId::Given, false, true, 0, true},
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_TAMO_MODE, 1), EBitRates::Range, EFileId::Given, false, true, 0, true},
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_TAMO_MODE2, 18), EBitRates::Range, EFileId::Given, false, true, 0, true},
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_MP4, 2), EBitRates::Range, EFileId::Derived, false, false, 0, true},
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_MP4, 24), EBitRates::Range, EFileId::Derived, false, false, 0, true},
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_MP4, 1), EBitRates::Range, EFileId::Derived, false, false, 0, true},
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_WAVE, 5), EBitRates::None, EFileId::None, true, true,
         QCONV_WAVE_MAX_FILE_BYTES, false},
        // Host-encoded codes: no encoder of quarnel's, so the bit rate is passed on.
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_HOST_PCM, 5), EBitRates::AsGiven, EFileId::None, false, true, 0, false},
        {QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_HOST_TAGGED, 1), EBitRates::AsGiven, EFileId::None, false, true, 0,
         false},
        {0x30000001u, EBitRates::AsGiven, EFileId::None, false, true, 0, false},
    };
    for (const CCase &c : cases) {
        const COutputFormat format = FormatOfValue(c.dwValue);
        EXPECT_EQ(format.dwValue, c.dwValue);
        // A null name marks a description that was made up from the value and not found in the
        // table.
        EXPECT_EQ(format.pszName, nullptr) << std::hex << c.dwValue;
        if (c.bComponent) {
            EXPECT_EQ(format.channels.Only(), 2u) << std::hex << c.dwValue;
            EXPECT_EQ(format.rates.Only(), 44100u) << std::hex << c.dwValue;
        } else {
            EXPECT_TRUE(format.channels.IsAny()) << "the converter checks the channels of " << std::hex << c.dwValue;
            // Only() gives 0 when there is no single permitted value, so here it means that the
            // rate is not fixed.
            EXPECT_EQ(format.rates.Only(), 0u) << std::hex << c.dwValue;
        }
        EXPECT_EQ(format.bitRates.eRule, c.eBitRates) << std::hex << c.dwValue;
        EXPECT_EQ(format.eFileId, c.eFileId) << std::hex << c.dwValue;
        EXPECT_EQ(format.bId3v2Tags, c.bId3v2Tags) << std::hex << c.dwValue;
        EXPECT_EQ(format.bCanBeEmpty, c.bCanBeEmpty) << std::hex << c.dwValue;
        EXPECT_EQ(format.nMaxFileBytes, c.nMaxFileBytes) << std::hex << c.dwValue;
        // Holds for the host-encoded codes as well: without a row of its own, a value never
        // selects one of the host's encoders.
        EXPECT_EQ(format.eEncoder, EHostEncoder::None) << std::hex << c.dwValue;
    }
    // The file kind follows the container, not the exact value. One MPEG-4 code splits in two,
    // with 2 giving .m4a and 24 giving ADTS, while mode and codec numbers of the others do not
    // matter in the cases here.
    EXPECT_EQ(FileKindOfValue(QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_TAMO_MODE2, 1)), kFormatCodeHostOpus);
    EXPECT_EQ(FileKindOfValue(QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_VEXA, 18)), kFormatCodeHostVorbis);
    EXPECT_EQ(FileKindOfValue(QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_MP4, 2)), kFormatCodeHostM4a);
    EXPECT_EQ(FileKindOfValue(QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_MP4, 24)), kFormatCodeHostAdts);
    EXPECT_EQ(FileKindOfValue(QCONV_FORMAT_FLAC), kFormatCodeHostFlac);
}

TEST(OutputFormats, ChannelCountsReadAsUsersWriteThem)
{
    EXPECT_EQ(CChannelCounts::UpTo(QCONV_MAX_CHANNELS).Text(), "1 to 8");
    // Two neighbouring counts are listed one by one; a run of three or more is shortened to "a to
    // b", as in 1, 2, 3, 5, 6, 7 reading "1 to 3 or 5 to 7". The last item is joined with "or".
    EXPECT_EQ((CChannelCounts{1, 2, 6}).Text(), "1, 2 or 6");
    EXPECT_EQ((CChannelCounts{1, 2}).Text(), "1 or 2");
    const CChannelCounts stereo = {2};
    EXPECT_EQ(stereo.Text(), "2");
    EXPECT_EQ(stereo.Only(), 2u);
    // The counts say what the format holds, while TakesInput also allows for the doubling of mono.
    // Six channels are not taken directly and would have to be folded first.
    EXPECT_TRUE(stereo.TakesInput(1)) << "a mono input is doubled";
    EXPECT_FALSE(stereo.TakesInput(6));
    // Zero stands for "no single count", so callers must not use it as a channel count.
    EXPECT_EQ((CChannelCounts{1, 2}).Only(), 0u);
    EXPECT_EQ((CChannelCounts{1, 2, 3, 4, 5, 6, 8}).Text(), "1 to 6 or 8");
    EXPECT_EQ((CChannelCounts{1, 2, 3, 5, 6, 7}).Text(), "1 to 3 or 5 to 7");
}

TEST(OutputFormats, RateWithoutMinusRIsOneTheFormatTakes)
{
    struct CCase {
        const char *pszFormat;
        DWORD nInput;
        DWORD nExpected;
    };
    // A rate the format takes is kept. Above the MP3 limit, multiples go down to their own family:
    // 88200 and 176400 to 44100, 96000 and 192000 to 48000. The rule is not simply the nearest
    // rate, since 50000 goes to 44100 although 48000 is closer. Rates under the lowest one are
    // raised, 7000 to 8000.
    const CCase cases[] = {
        {"wav", 47999, 48000},  {"wav", 192000, 192000}, {"wav", 200000, 192000}, {"flac", 7000, 8000},
        {"mp3", 22050, 22050},  {"mp3", 96000, 48000},   {"mp3", 88200, 44100},   {"mp3", 176400, 44100},
        {"mp3", 192000, 48000}, {"mp3", 50000, 44100},   {"ogg", 22050, 22050},   {"ogg", 192000, 192000},
        {"m4a", 96000, 96000},  {"m4a", 192000, 96000},  {"aac", 176400, 88200},  {"m4a", 7000, 8000},
    };
    for (const CCase &c : cases) {
        const COutputFormat *format = FindFormatByName(c.pszFormat);
        // Fatal, as the format is dereferenced on the next line.
        ASSERT_NE(format, nullptr) << c.pszFormat;
        EXPECT_EQ(DefaultOutputRate(*format, c.nInput), c.nExpected) << c.pszFormat << " from " << c.nInput;
    }
}

} // namespace
