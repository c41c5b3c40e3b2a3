// The FLAC stream encoder against plain serial libFLAC: on any number of
// threads the file is byte for byte the one libFLAC writes alone with the same
// settings and metadata, and `flac -t` accepts it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "codecs/flac/flac_fd_output.h"
#include "codecs/flac/flac_stream_encoder.h"
#include "tests/codecs/flac_reference.h"
#include "tests/support/case_name.h"
#include "tests/support/pcm_data.h"
#include "tests/support/temp_folder.h"
#include "tests/writers/flac_check.h"

namespace {

// About 1.8 MB of PCM whatever the channels and width: several runs of frames
// for the threads to share, and a last, partial block.
constexpr uint32_t kSeveralRuns = 0;

enum class EOutput { File, NotSeekable };

struct EncodeCase {
    const char *pszName;
    uint32_t nChannels;
    uint32_t nBits;
    uint32_t nLevel;
    uint32_t nThreads;
    uint32_t nFrames = kSeveralRuns;
    uint32_t nRate = 44100;
    ESeekTable seekTable = ESeekTable::None;
    EOtherMetadata other = EOtherMetadata::Padding;
    bool bTotalKnown = true;
    EOutput output = EOutput::File;
};

uint32_t FramesOf(const EncodeCase &c)
{
    return c.nFrames != kSeveralRuns ? c.nFrames : (1800000 / (c.nChannels * c.nBits / 8)) | 1;
}

class FlacStreamEncoderBytes : public ::testing::TestWithParam<EncodeCase> {
protected:
    CTempFolder m_folder{"quarnel-codecs"};
};

// Our stream written through a descriptor to a real file, or through an output
// that cannot seek back; returns its bytes.
std::vector<uint8_t> EncodeWithClass(const FlacEncoderConfig &config, const std::vector<uint8_t> &pcm, EOutput output,
                                     const std::string &path)
{
    CFlacStreamEncoder encoder;
    if (output == EOutput::NotSeekable) {
        CMemoryOutput memory({.bCanOverwrite = false});
        EXPECT_TRUE(encoder.Open(config, memory) && FeedAndFinish(encoder, pcm)) << encoder.Error().Text();
        WriteFileBytes(path, memory.Bytes());
        return memory.Bytes();
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    CFlacFdOutput file(fd);
    EXPECT_TRUE(encoder.Open(config, file) && FeedAndFinish(encoder, pcm)) << encoder.Error().Text();
    close(fd);
    return ReadFileBytes(path);
}

TEST_P(FlacStreamEncoderBytes, AreThoseOfASerialLibFlacEncode)
{
    const EncodeCase &c = GetParam();
    const uint32_t nFrames = FramesOf(c);
    const std::vector<uint8_t> pcm = MusicLikePcm(nFrames, c.nChannels, c.nBits, c.nChannels + c.nLevel);
    const CTestMetadata metadata(c.seekTable, c.other, c.nRate, nFrames);
    FlacEncoderConfig config{.nChannels = c.nChannels,
                             .nBitsPerSample = c.nBits,
                             .nSampleRate = c.nRate,
                             .nCompressionLevel = c.nLevel,
                             .nTotalFrames = c.bTotalKnown ? nFrames : 0,
                             .metadata = metadata.Blocks(),
                             .nThreads = c.nThreads};

    const std::string path = m_folder.File("out.flac");
    const std::vector<uint8_t> ours = EncodeWithClass(config, pcm, c.output, path);
    const std::vector<uint8_t> serial = EncodeWithLibFlac(config, pcm, c.output == EOutput::File);

    ASSERT_FALSE(serial.empty());
    EXPECT_EQ(ours.size(), serial.size());
    EXPECT_TRUE(ours == serial) << "the stream differs from libFLAC's first at byte "
                                << std::mismatch(ours.begin(), ours.end(), serial.begin(), serial.end()).first -
                                       ours.begin();
    EXPECT_TRUE(FlacTestPasses(path));
}

const EncodeCase kChannelsAndWidths[] = {
    {"Mono16", 1, 16, 5, 4},   {"Mono24", 1, 24, 5, 4},   {"Stereo16", 2, 16, 5, 4}, {"Stereo24", 2, 24, 5, 4},
    {"Three16", 3, 16, 5, 3},  {"Three24", 3, 24, 5, 3},  {"Four16", 4, 16, 5, 8},   {"Four24", 4, 24, 5, 8},
    {"Five16", 5, 16, 5, 2},   {"Five24", 5, 24, 5, 2},   {"Six16", 6, 16, 5, 4},    {"Six24", 6, 24, 5, 4},
    {"Seven16", 7, 16, 5, 16}, {"Seven24", 7, 24, 5, 16}, {"Eight16", 8, 16, 5, 4},  {"Eight24", 8, 24, 5, 4},
};
INSTANTIATE_TEST_SUITE_P(ChannelsAndWidths, FlacStreamEncoderBytes, ::testing::ValuesIn(kChannelsAndWidths),
                         CaseName());

// Every level in stereo, where mid-side coding differs most between levels
// (1 and 4 choose it loosely, from the frames before, and are encoded
// serially), and the lightest and heaviest levels with more channels.
const EncodeCase kLevels[] = {
    {"Level0Stereo16", 2, 16, 0, 4}, {"Level1Stereo16", 2, 16, 1, 4}, {"Level2Stereo16", 2, 16, 2, 4},
    {"Level3Stereo16", 2, 16, 3, 4}, {"Level4Stereo16", 2, 16, 4, 4}, {"Level6Stereo16", 2, 16, 6, 4},
    {"Level7Stereo16", 2, 16, 7, 4}, {"Level8Stereo16", 2, 16, 8, 4}, {"Level0Stereo24", 2, 24, 0, 4},
    {"Level1Stereo24", 2, 24, 1, 4}, {"Level2Stereo24", 2, 24, 2, 4}, {"Level3Stereo24", 2, 24, 3, 4},
    {"Level4Stereo24", 2, 24, 4, 4}, {"Level6Stereo24", 2, 24, 6, 4}, {"Level7Stereo24", 2, 24, 7, 4},
    {"Level8Stereo24", 2, 24, 8, 4}, {"Level0Mono16", 1, 16, 0, 4},   {"Level8Mono24", 1, 24, 8, 4},
    {"Level0Six24", 6, 24, 0, 4},    {"Level8Six16", 6, 16, 8, 4},    {"Level1Eight16", 8, 16, 1, 4},
    {"Level4Eight24", 8, 24, 4, 4},
};
INSTANTIATE_TEST_SUITE_P(Levels, FlacStreamEncoderBytes, ::testing::ValuesIn(kLevels), CaseName());

// Fewer blocks than threads, nothing at all, one sample, exactly one block.
const EncodeCase kShortInputs[] = {
    {"NoSamples", 2, 16, 5, 4, 0},
    {"NoSamplesSeekTable", 2, 16, 5, 4, 0, 44100, ESeekTable::ExplicitPoints, EOtherMetadata::Padding, false},
    {"OneSample", 2, 16, 5, 4, 1},
    {"OneSample24Level8", 6, 24, 8, 8, 1},
    {"OneBlock", 2, 16, 5, 4, 4096},
    {"FewerBlocksThanThreads", 2, 16, 5, 8, 3 * 4096 + 7},
    {"FewerBlocksThanThreadsLevel0", 1, 24, 0, 16, 5 * 1152 + 1},
};
INSTANTIATE_TEST_SUITE_P(ShortInputs, FlacStreamEncoderBytes, ::testing::ValuesIn(kShortInputs), CaseName());

// The seek table filled as libFLAC fills it, the total sample count known or
// not, other metadata, rates coded in the frame header's tail, and an output
// that cannot seek back (the header stays as first written, as libFLAC leaves it).
const EncodeCase kStreamHeaders[] = {
    {"SpacedSeekPoints", 2, 16, 5, 4, kSeveralRuns, 44100, ESeekTable::Spaced},
    {"SpacedSeekPoints24", 6, 24, 8, 8, kSeveralRuns, 96000, ESeekTable::Spaced},
    {"ExplicitSeekPointsTotalUnknown", 2, 16, 5, 4, kSeveralRuns, 44100, ESeekTable::ExplicitPoints,
     EOtherMetadata::Padding, false},
    {"ExplicitSeekPointsTotalKnown", 3, 24, 0, 4, kSeveralRuns, 48000, ESeekTable::ExplicitPoints,
     EOtherMetadata::CommentAndPadding},
    {"TotalUnknown", 2, 24, 5, 4, kSeveralRuns, 44100, ESeekTable::None, EOtherMetadata::Padding, false},
    {"NoMetadata", 2, 16, 5, 4, kSeveralRuns, 44100, ESeekTable::None, EOtherMetadata::None},
    {"CommentAndPadding", 1, 16, 5, 4, kSeveralRuns, 44100, ESeekTable::None, EOtherMetadata::CommentAndPadding},
    {"RateInKilohertz", 2, 16, 5, 4, kSeveralRuns, 12000},
    {"RateInHertz", 2, 24, 5, 4, kSeveralRuns, 11025},
    {"RateInTensOfHertz", 1, 16, 8, 4, kSeveralRuns, 44050},
    {"NotSeekable", 2, 16, 5, 4, kSeveralRuns, 44100, ESeekTable::Spaced, EOtherMetadata::Padding, true,
     EOutput::NotSeekable},
    {"NotSeekableTotalUnknown", 4, 24, 5, 4, kSeveralRuns, 48000, ESeekTable::ExplicitPoints,
     EOtherMetadata::CommentAndPadding, false, EOutput::NotSeekable},
    {"SerialSpacedSeekPoints", 2, 16, 5, 1, kSeveralRuns, 44100, ESeekTable::Spaced},
    {"SerialNotSeekable", 2, 24, 8, 1, kSeveralRuns, 48000, ESeekTable::ExplicitPoints, EOtherMetadata::Padding, false,
     EOutput::NotSeekable},
};
INSTANTIATE_TEST_SUITE_P(StreamHeaders, FlacStreamEncoderBytes, ::testing::ValuesIn(kStreamHeaders), CaseName());

} // namespace
