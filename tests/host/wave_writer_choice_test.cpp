// Who writes a wav output: the converter's WAVE writer for the layouts it
// writes, libsndfile's for the others, RF64 for a file known to pass 4 GiB
// under --rf64 auto; other formats are left as they are.
#include <gtest/gtest.h>

#include <quarnel/quarnelconv.h>

#include "host/convert/wave_writer_choice.h"
#include "host/options/output_formats.h"

namespace {

constexpr int64_t kSmall = 1 << 20;
// The two sizes lie on either side of 4 GiB. The shift starts from an int64_t because 5 << 30 does
// not fit an int.
constexpr int64_t kOverFourGiB = int64_t{5} << 30;

// The numbers in output are channel count, channel mask and size; a size of -1 stands for a stream
// whose length is not known beforehand.
struct CChoiceCase {
    const char *pszName;
    DWORD dwFormatValue;
    ERf64Mode eRf64;
    CWaveOutput output;
    const char *pszChosen; // the format name, "host wav" for libsndfile's WAVE writer
    DWORD dwMaskWritten;
};

// gtest finds this overload by argument-dependent lookup and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const CChoiceCase &c, std::ostream *os) { *os << c.pszName; }

// The mask decides, not the channel count: three channels with mask 0 go to the converter's
// writer, with 0x7 to libsndfile's. A size of -1 does not count as large, so a stereo stream stays
// wav. Mask 0 is written as 0 in a small wav but as 0xB in rf64.
const CChoiceCase kCases[] = {
    {"Stereo", QCONV_FORMAT_WAVE, ERf64Mode::Auto, {2, 0x3, kSmall}, "wav", 0x3},
    {"UnknownLayout", QCONV_FORMAT_WAVE, ERf64Mode::Auto, {3, 0, kSmall}, "wav", 0},
    {"Surround51", QCONV_FORMAT_WAVE, ERf64Mode::Auto, {6, 0x3F, kSmall}, "wav", 0x3F},
    {"Front30", QCONV_FORMAT_WAVE, ERf64Mode::Auto, {3, 0x7, kSmall}, "host wav", 0x7},
    {"Hexagonal60", QCONV_FORMAT_WAVE, ERf64Mode::Never, {6, 0x707, kSmall}, "host wav", 0x707},
    {"Front30FromAStream", QCONV_FORMAT_WAVE, ERf64Mode::Auto, {3, 0x7, -1}, "host wav", 0x7},
    {"StereoFromAStream", QCONV_FORMAT_WAVE, ERf64Mode::Auto, {2, 0x3, -1}, "wav", 0x3},
    {"LargeStereo", QCONV_FORMAT_WAVE, ERf64Mode::Auto, {2, 0x3, kOverFourGiB}, "rf64", 0x3},
    {"LargeUnknownLayoutKeepsTheWriterMask", QCONV_FORMAT_WAVE, ERf64Mode::Auto, {3, 0, kOverFourGiB}, "rf64", 0xB},
    {"LargeUnderNever", QCONV_FORMAT_WAVE, ERf64Mode::Never, {2, 0x3, kOverFourGiB}, "wav", 0x3},
    {"LargeFlac",
     QCONV_FORMAT_VALUE(kFormatCodeHostFlac, kCodecCodePcm),
     ERf64Mode::Auto,
     {3, 0x7, kOverFourGiB},
     "flac",
     0x7},
};

class WaveWriterChoice : public testing::TestWithParam<CChoiceCase> {};

TEST_P(WaveWriterChoice, PicksTheWriterAndTheMask)
{
    const CChoiceCase &c = GetParam();
    const CWaveWriterChoice choice = ChooseWaveWriter(c.dwFormatValue, c.eRf64, c.output);
    const std::string chosen = std::string(c.pszChosen);
    // "host wav" is no name to look up, so its value comes from HostWaveFormat(). The result of
    // FindFormatByName is dereferenced at once, so any other pszChosen must be a known format
    // name.
    const DWORD dwExpected = chosen == "host wav" ? HostWaveFormat().dwValue : FindFormatByName(c.pszChosen)->dwValue;
    EXPECT_EQ(choice.dwFormatValue, dwExpected);
    EXPECT_EQ(choice.dwChannelMask, c.dwMaskWritten);
}

// The case name becomes part of the test name, so it has to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Outputs, WaveWriterChoice, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CChoiceCase> &testInfo) { return testInfo.param.pszName; });

} // namespace
