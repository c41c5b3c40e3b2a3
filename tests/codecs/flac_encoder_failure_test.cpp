// The FLAC stream encoder when things go wrong: an output that fills up at
// any point leaves a prefix of what a serial encode would have written and a
// write error; refused settings write nothing; an abandoned stream stops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "codecs/flac/flac_fd_output.h"
#include "codecs/flac/flac_stream_encoder.h"
#include "tests/codecs/flac_reference.h"
#include "tests/support/case_name.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/pcm_data.h"
#include "tests/support/temp_folder.h"
#include "tests/writers/flac_check.h"

namespace {

constexpr uint32_t kFrames = 300001;

FlacEncoderConfig StereoConfig(uint32_t nThreads)
{
    return {.nChannels = 2, .nBitsPerSample = 16, .nSampleRate = 44100, .nThreads = nThreads};
}

// What a serial encode has written before it seeks back to complete the
// header: every write of an encode that fails is a prefix of these bytes.
const std::vector<uint8_t> &SerialStream()
{
    static const std::vector<uint8_t> stream = EncodeWithLibFlac(StereoConfig(1), MusicLikePcm(kFrames, 2, 16), false);
    return stream;
}

struct FullOutputCase {
    const char *pszName;
    uint32_t nThreads;
    double where; // the output holds this fraction of the stream's bytes
};

class FlacEncoderFullOutput : public ::testing::TestWithParam<FullOutputCase> {};

TEST_P(FlacEncoderFullOutput, FailsWithAPrefixOfTheSerialStream)
{
    const FullOutputCase &c = GetParam();
    const std::vector<uint8_t> &serial = SerialStream();
    const auto cbLimit = static_cast<size_t>(c.where * static_cast<double>(serial.size() - 1));
    CMemoryOutput output({.cbLimit = cbLimit});
    CFlacStreamEncoder encoder;

    const bool bOk =
        encoder.Open(StereoConfig(c.nThreads), output) && FeedAndFinish(encoder, MusicLikePcm(kFrames, 2, 16));

    EXPECT_FALSE(bOk);
    EXPECT_EQ(encoder.Error().Kind(), EFlacEncodeError::Write);
    EXPECT_EQ(encoder.Error().ErrorNumber(), ENOSPC);
    EXPECT_NE(encoder.Error().Text().find("No space left on device"), std::string::npos) << encoder.Error().Text();
    ASSERT_EQ(output.Bytes().size(), cbLimit);
    EXPECT_TRUE(std::equal(output.Bytes().begin(), output.Bytes().end(), serial.begin()));
}

const FullOutputCase kFullOutputs[] = {
    {"NothingSerial", 1, 0.0},       {"NothingThreads", 4, 0.0}, {"InHeaderSerial", 1, 0.00001},
    {"InHeaderThreads", 4, 0.00001}, {"FirstRunSerial", 1, 0.1}, {"FirstRunThreads", 4, 0.1},
    {"MiddleSerial", 1, 0.45},       {"MiddleThreads", 4, 0.45}, {"LaterRunThreads", 3, 0.7},
    {"ManyThreads", 16, 0.8},        {"LastByteSerial", 1, 1.0}, {"LastByteThreads", 4, 1.0},
};
INSTANTIATE_TEST_SUITE_P(WhereTheOutputFills, FlacEncoderFullOutput, ::testing::ValuesIn(kFullOutputs), CaseName());

class FlacEncoderThreads : public ::testing::TestWithParam<uint32_t> {};

// A real file on a disk that fills up: the process may not grow the file past
// half the stream, so the kernel refuses the write with EFBIG.
TEST_P(FlacEncoderThreads, FileThatCannotGrowFailsWithAPrefix)
{
    const CTempFolder folder("quarnel-codecs");
    const std::string path = folder.File("full.flac");
    const size_t cbLimit = SerialStream().size() / 2;
    const uint32_t nThreads = GetParam();

    {
        const CFileSizeLimit limit(cbLimit);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        CFlacFdOutput file(fd);
        CFlacStreamEncoder encoder;
        const bool bOk =
            encoder.Open(StereoConfig(nThreads), file) && FeedAndFinish(encoder, MusicLikePcm(kFrames, 2, 16));
        close(fd);
        EXPECT_FALSE(bOk);
        EXPECT_EQ(encoder.Error().Kind(), EFlacEncodeError::Write);
        EXPECT_EQ(encoder.Error().ErrorNumber(), EFBIG);
    }
    const std::vector<BYTE> written = ReadFileBytes(path);
    ASSERT_EQ(written.size(), cbLimit);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), SerialStream().begin()));
}

// The frames are all written; completing the header fails.
TEST_P(FlacEncoderThreads, HeaderThatCannotBeCompletedIsAWriteError)
{
    CMemoryOutput output({.nOverwriteErrno = EIO});
    CFlacStreamEncoder encoder;

    ASSERT_TRUE(encoder.Open(StereoConfig(GetParam()), output));
    EXPECT_FALSE(FeedAndFinish(encoder, MusicLikePcm(kFrames, 2, 16)));

    EXPECT_EQ(encoder.Error().Kind(), EFlacEncodeError::Write);
    EXPECT_EQ(encoder.Error().ErrorNumber(), EIO);
    EXPECT_TRUE(output.Bytes() == SerialStream());
}

// Destroyed before Finish: what was written stays a prefix, and nothing follows.
TEST_P(FlacEncoderThreads, AbandonedStreamStopsWithAPrefix)
{
    const std::vector<uint8_t> pcm = MusicLikePcm(kFrames, 2, 16);
    CMemoryOutput output;
    {
        CFlacStreamEncoder encoder;
        ASSERT_TRUE(encoder.Open(StereoConfig(GetParam()), output));
        ASSERT_TRUE(encoder.Write(pcm.data(), pcm.size() / 2));
    }

    EXPECT_LT(output.Bytes().size(), SerialStream().size());
    EXPECT_TRUE(std::equal(output.Bytes().begin(), output.Bytes().end(), SerialStream().begin()));
}

INSTANTIATE_TEST_SUITE_P(SerialAndThreads, FlacEncoderThreads, ::testing::Values(1u, 4u));

struct RefusedCase {
    const char *pszName;
    FlacEncoderConfig config;
    const char *pszMessage;
};

class FlacEncoderRefusedSettings : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(FlacEncoderRefusedSettings, WriteNothing)
{
    const RefusedCase &c = GetParam();
    CMemoryOutput output;
    CFlacStreamEncoder encoder;

    EXPECT_FALSE(encoder.Open(c.config, output));

    EXPECT_EQ(encoder.Error().Kind(), EFlacEncodeError::InvalidConfig);
    EXPECT_NE(encoder.Error().Text().find(c.pszMessage), std::string::npos) << encoder.Error().Text();
    EXPECT_TRUE(output.Bytes().empty());
    const uint8_t pcm[4] = {};
    EXPECT_FALSE(encoder.Write(pcm, sizeof pcm));
    EXPECT_FALSE(encoder.Finish());
}

const FLAC__StreamMetadata kStreamInfoBlock = {.type = FLAC__METADATA_TYPE_STREAMINFO, .length = 34};

const RefusedCase kRefused[] = {
    {"NoChannels", {.nChannels = 0}, "1 to 8 channels, not 0"},
    {"NineChannels", {.nChannels = 9}, "1 to 8 channels, not 9"},
    {"TwentyBits", {.nBitsPerSample = 20}, "16- or 24-bit samples, not 20"},
    {"Level9", {.nCompressionLevel = 9}, "level is 0 to 8, not 9"},
    {"NoThreads", {.nThreads = 0}, "1 to 256 threads, not 0"},
    {"RateZeroSerial", {.nSampleRate = 0}, "libFLAC refused"},
    {"RateZeroThreads", {.nSampleRate = 0, .nThreads = 4}, "libFLAC refused"},
    {"SecondStreamInfoSerial", {.metadata = {&kStreamInfoBlock}}, "libFLAC refused"},
    {"SecondStreamInfoThreads", {.metadata = {&kStreamInfoBlock}, .nThreads = 4}, "libFLAC refused"},
    {"NullMetadataBlock", {.metadata = {nullptr}}, "metadata block is missing"},
};
INSTANTIATE_TEST_SUITE_P(Settings, FlacEncoderRefusedSettings, ::testing::ValuesIn(kRefused), CaseName());

TEST(FlacEncoderCalls, OutOfOrderAreRefused)
{
    CMemoryOutput output;
    CFlacStreamEncoder encoder;
    const uint8_t pcm[4] = {};

    EXPECT_FALSE(encoder.Write(pcm, sizeof pcm));
    EXPECT_EQ(encoder.Error().Kind(), EFlacEncodeError::State);

    CFlacStreamEncoder finished;
    ASSERT_TRUE(finished.Open(StereoConfig(4), output));
    ASSERT_TRUE(finished.Finish());
    EXPECT_FALSE(finished.Write(pcm, sizeof pcm));
    EXPECT_FALSE(finished.Finish());
    EXPECT_FALSE(finished.Open(StereoConfig(4), output));
    EXPECT_EQ(finished.Error().Kind(), EFlacEncodeError::State);
}

// Loose mid-side stereo picks each frame's coding from the frames before it,
// so runs encoded apart would differ: those levels in stereo stay serial.
TEST(FlacEncoderThreadsUsed, SerialOnlyWhereFramesDependOnEachOther)
{
    struct Expectation {
        uint32_t nChannels;
        uint32_t nLevel;
        bool bParallel;
    };
    const Expectation expectations[] = {{2, 1, false}, {2, 4, false}, {2, 5, true},
                                        {2, 0, true},  {1, 4, true},  {6, 1, true}};
    for (const Expectation &e : expectations) {
        CMemoryOutput output;
        CFlacStreamEncoder encoder;
        ASSERT_TRUE(encoder.Open({.nChannels = e.nChannels, .nCompressionLevel = e.nLevel, .nThreads = 4}, output));
        EXPECT_EQ(encoder.IsParallel(), e.bParallel) << e.nChannels << " channels, level " << e.nLevel;
    }
}

} // namespace
