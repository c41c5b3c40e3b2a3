// The shortest streams through the converter and the bundled encoders: no
// frame at all and a single frame. Ogg Vorbis and Opus hold either exactly
// (checked with ffprobe, oggdec, opusdec and the last page's granule
// position); AAC cannot hold an empty stream, so its last call fails instead
// of leaving a file that no reader opens. An empty Vorbis stream is the one
// oggenc writes too: one audio packet at granule position 0, which ogginfo
// remarks on; without that packet ffprobe could not open the file.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/bundled/bundled_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/pcm_data.h"
#include "tests/writers/flac_check.h"

namespace {

constexpr UINT kOpusPreSkip = 312;

struct LengthCase {
    const char *pszName;
    DWORD dwFormat;
    Container container;
    const char *pszExtension;
    const char *pszCodec; // as ffprobe names it
};

const LengthCase kLengthCases[] = {
    {"Vorbis", QCONV_FORMAT_VALUE(1, 16), Container::Vorbis, ".ogg", "vorbis"},
    {"Opus", QCONV_FORMAT_VALUE(4, 16), Container::Opus, ".opus", "opus"},
    {"Mp4", QCONV_FORMAT_VALUE(0x1004, 2), Container::Mp4, ".m4a", "aac"},
    {"Adts", QCONV_FORMAT_VALUE(0x1004, 24), Container::Adts, ".aac", "aac"},
};

std::string ProbedCodec(const std::string &path)
{
    std::string codec;
    RunCommand("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 " +
                   QuoteForShell(path),
               &codec);
    return codec.substr(0, codec.find('\n'));
}

bool IsOgg(Container container) { return container == Container::Vorbis || container == Container::Opus; }

// The frames oggdec (Vorbis) or opusdec (Opus, at 44100 Hz) decode from the file; -1 when it fails.
long DecodedOggFrames(const std::string &path, Container container)
{
    const std::string command = container == Container::Vorbis
                                    ? "oggdec -Q -R -o - " + QuoteForShell(path)
                                    : "opusdec --quiet --rate 44100 " + QuoteForShell(path) + " -";
    std::string output;
    return RunCommand(command + " 2>/dev/null", &output) == 0 ? static_cast<long>(output.size() / 4) : -1;
}

// The granule position of the file's last Ogg page, walked page by page.
int64_t LastGranule(const std::string &path)
{
    const std::vector<BYTE> bytes = ReadFileBytes(path);
    int64_t llGranule = -1;
    size_t pos = 0;
    while (pos + 27 <= bytes.size() && std::memcmp(&bytes[pos], "OggS", 4) == 0) {
        std::memcpy(&llGranule, &bytes[pos + 6], sizeof llGranule);
        const size_t nSegments = bytes[pos + 26];
        size_t cbBody = 0;
        for (size_t i = 0; i < nSegments && pos + 27 + i < bytes.size(); ++i) {
            cbBody += bytes[pos + 27 + i];
        }
        pos += 27 + nSegments + cbBody;
    }
    return pos == bytes.size() ? llGranule : -1;
}

class BundledStreamLengthTest : public BundledModuleTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(BundledStreamLengthTest, NoFrameGivesAnEmptyFileOrAFailure)
{
    const LengthCase &c = GetParam();
    const std::string path = Path(std::string("empty") + c.pszExtension);
    const Written written = Convert(c.dwFormat, PcmFormat{44100, 2, 16}, {}, path);
    ASSERT_EQ(written.hrConnect, S_OK);
    EXPECT_EQ(written.nSamples, 0u);
    if (!IsOgg(c.container)) {
        EXPECT_EQ(written.hrEnd, E_FAIL);
        EXPECT_EQ(written.dwStatus, 3u);
        return;
    }
    EXPECT_EQ(written.hrEnd, S_OK);
    EXPECT_EQ(ProbedCodec(path), c.pszCodec);
    EXPECT_EQ(DecodedOggFrames(path, c.container), 0);
    if (c.container == Container::Opus) {
        std::string report;
        EXPECT_TRUE(CheckerIsClean(path, c.container, &report)) << report;
        EXPECT_EQ(LastGranule(path), kOpusPreSkip);
    }
}

TEST_P(BundledStreamLengthTest, OneFrameIsKept)
{
    const LengthCase &c = GetParam();
    const std::string path = Path(std::string("one") + c.pszExtension);
    const Written written = Convert(c.dwFormat, PcmFormat{44100, 2, 16}, MakeTones(1, 44100, 16), path);
    ASSERT_EQ(written.hrConnect, S_OK);
    EXPECT_EQ(written.hrEnd, S_OK);
    EXPECT_EQ(written.nSamples, 2u);
    EXPECT_EQ(ProbedCodec(path), c.pszCodec);
    if (IsOgg(c.container)) {
        std::string report;
        EXPECT_TRUE(CheckerIsClean(path, c.container, &report)) << report;
        EXPECT_EQ(DecodedOggFrames(path, c.container), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, BundledStreamLengthTest, ::testing::ValuesIn(kLengthCases), CaseName());

} // namespace
