// FLAC output through the converter module as a host drives it: created
// through the registry, set to 0x100C001D, fed by a source on its own thread,
// ended with EndWriting; every file checked with flac, metaflac, md5sum and
// libsndfile.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "tests/writers/flac_check.h"
#include "tests/support/graph_runner.h"
#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"
#include "tests/support/sleep_recorder.h"
#include "tests/support/case_name.h"
#include "tests/support/file_size_limit.h"

namespace {

constexpr DWORD kFlacFormat = 0x100C001D;
constexpr UINT kBlockFrames = 4096;

// The writer's one PADDING block of 16384 bytes, after the vendor comment that
// libFLAC inserts by itself; nothing else.
void ExpectWriterMetadata(const std::string &path)
{
    const std::vector<FlacBlockEntry> blocks = ListMetadataBlocks(path);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].type, "STREAMINFO");
    EXPECT_EQ(blocks[1].type, "VORBIS_COMMENT");
    EXPECT_EQ(blocks[2].type, "PADDING");
    EXPECT_EQ(blocks[2].cbLength, 16384u);
}

class FlacModuleTest : public QuarnelModuleTest {
protected:
    CSleepRecorder m_sleeps; // the pause after a failure is not waited for

    struct Written {
        StreamResult stream;
        HRESULT hrEnd = E_FAIL;
        ULONGLONG nSamples = 0;
    };

    // Streams pcm into a new converter writing FLAC at path, then ends writing.
    Written Convert(const PcmFormat &format, const std::vector<BYTE> &pcm, const std::vector<UINT> &sampleSizes,
                    const std::string &path) const
    {
        Written written;
        const CConverter converter = NewConverter();
        EXPECT_EQ(converter.Configure(kFlacFormat, format.nRate, format.nChannels, path), S_OK);
        written.stream = StreamThrough(converter.pFilter.Get(), converter.pInput.Get(), format, pcm, sampleSizes);
        written.hrEnd = converter.pControl->EndWriting();
        EXPECT_EQ(converter.WriterStatus(), 0u);
        converter.pControl->GetSamplesWritten64(&written.nSamples);
        return written;
    }

    // The file is a complete FLAC stream of exactly these samples.
    void ExpectCompleteFile(const std::string &path, const PcmFormat &format, const std::vector<BYTE> &pcm) const
    {
        const UINT nFrames = static_cast<UINT>(pcm.size() / (format.nChannels * format.nBits / 8u));
        EXPECT_TRUE(FlacTestPasses(path));

        const FlacStreamInfo info = ReadStreamInfo(path);
        EXPECT_EQ(info.nTotalSamples, nFrames);
        EXPECT_EQ(info.nSampleRate, format.nRate);
        EXPECT_EQ(info.nChannels, format.nChannels);
        EXPECT_EQ(info.nBits, format.nBits);
        EXPECT_EQ(info.md5, Md5OfBytes(pcm, Path("sent.pcm")));

        ExpectWriterMetadata(path);

        const WavContents decoded = ReadWav(path);
        EXPECT_EQ(decoded.nRate, static_cast<int>(format.nRate));
        EXPECT_EQ(decoded.samples, PcmSamples(pcm, format.nBits));
    }
};

struct RoundTripCase {
    const char *name;
    PcmFormat format;
    UINT nFrames;
    std::vector<UINT> sampleSizes;
};

void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.name; }

class FlacRoundTripTest : public FlacModuleTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(FlacRoundTripTest, FileHoldsExactlyWhatWasSent)
{
    const RoundTripCase &c = GetParam();
    const std::string path = Path("out.flac");
    const std::vector<BYTE> pcm = PcmWithExtremes(c.nFrames, c.format.nChannels, c.format.nBits);

    const Written written = Convert(c.format, pcm, c.sampleSizes, path);
    ASSERT_EQ(written.stream.hrConnect, S_OK);
    ASSERT_EQ(written.stream.lEventCode, EC_COMPLETE);
    ASSERT_EQ(written.hrEnd, S_OK);

    // The counters hold samples of all channels; the control interface halves them for mono input.
    const ULONGLONG nAll = static_cast<ULONGLONG>(c.nFrames) * c.format.nChannels;
    EXPECT_EQ(written.nSamples, c.format.nChannels == 1 ? nAll / 2 : nAll);
    ExpectCompleteFile(path, c.format, pcm);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FlacRoundTripTest,
    ::testing::Values(RoundTripCase{"Mono16At8000", {8000, 1, 16}, 10000, {1000, 334}},
                      RoundTripCase{"Stereo16At44100WholeBlocks", {44100, 2, 16}, 3 * kBlockFrames, {16384}},
                      RoundTripCase{"Stereo24At96000", {96000, 2, 24}, 20000, {6000, 12006}},
                      RoundTripCase{"Six24At48000FullBuffer", {48000, 6, 24}, 2 * kBlockFrames + 77, {73728, 1800}},
                      RoundTripCase{"Six16At22050", {22050, 6, 16}, 9000, {4800}},
                      RoundTripCase{"Mono24At192000", {192000, 1, 24}, 15000, {3000}},
                      RoundTripCase{"Stereo16At11025NoFullBlock", {11025, 2, 16}, 1000, {400}}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// While streaming the counters show what libFLAC reports as encoded: whole
// frames of 4096, at most what was sent; ending writing brings in the rest.
TEST_F(FlacModuleTest, CountersFollowTheEncoderProgress)
{
    const PcmFormat format{44100, 2, 16};
    const UINT nBlocks = 6;
    const std::vector<BYTE> pcm = PcmWithExtremes(nBlocks * kBlockFrames + 500, 2, 16);
    const CConverter converter = NewConverter();
    ASSERT_EQ(converter.Configure(kFlacFormat, format.nRate, format.nChannels, Path("progress.flac")), S_OK);
    ASSERT_EQ(StreamThrough(converter.pFilter.Get(), converter.pInput.Get(), format, pcm, {5000}).hrConnect, S_OK);

    ULONGLONG nStreamed = 0;
    DWORD dwStreamed = 0;
    converter.pControl->GetSamplesWritten64(&nStreamed);
    converter.pControl->GetSamplesWritten(&dwStreamed);
    const ULONGLONG cbFrameSamples = kBlockFrames * format.nChannels;
    EXPECT_EQ(nStreamed % cbFrameSamples, 0u);
    EXPECT_GE(nStreamed, (nBlocks - 1) * cbFrameSamples);
    EXPECT_LE(nStreamed, nBlocks * cbFrameSamples);
    EXPECT_EQ(dwStreamed, nStreamed);

    ASSERT_EQ(converter.pControl->EndWriting(), S_OK);
    ULONGLONG nEnded = 0;
    converter.pControl->GetSamplesWritten64(&nEnded);
    EXPECT_EQ(nEnded, pcm.size() / 2);
    EXPECT_EQ(converter.pControl->EndWriting(), E_FAIL);
}

// A folder that does not exist fails the connection with E_FAIL; nothing was
// written, so the status stays 0.
TEST_F(FlacModuleTest, MissingFolderFailsTheConnection)
{
    const std::string path = Path("missing/out.flac");
    const PcmFormat format{44100, 2, 16};
    const CConverter converter = NewConverter();
    ASSERT_EQ(converter.Configure(kFlacFormat, format.nRate, format.nChannels, path), S_OK);
    const StreamResult result = StreamThrough(converter.pFilter.Get(), converter.pInput.Get(), format,
                                              PcmWithExtremes(kBlockFrames, 2, 16), {4096});
    EXPECT_TRUE(FAILED(result.hrConnect));
    EXPECT_EQ(converter.WriterStatus(), 0u);
    EXPECT_EQ(converter.pControl->EndWriting(), E_FAIL);
    EXPECT_EQ(converter.WriterStatus(), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

struct DiskFullCase {
    const char *name;
    rlim_t cbLimit;
    bool bConnects;
};

void PrintTo(const DiskFullCase &c, std::ostream *os) { *os << c.name; }

class FlacDiskFullTest : public FlacModuleTest, public ::testing::WithParamInterface<DiskFullCase> {};

// The disk fills: either already while libFLAC writes the stream header (the
// connection fails), or while encoding (the block that cannot be written sets
// status 3 and later samples are dropped). Either way EndWriting reports the
// failure, nothing crashes or leaks, and what was written before stays.
TEST_P(FlacDiskFullTest, FullDiskIsReported)
{
    const DiskFullCase &c = GetParam();
    const std::string path = Path("full.flac");
    const PcmFormat format{44100, 2, 16};
    const CConverter converter = NewConverter();
    ASSERT_EQ(converter.Configure(kFlacFormat, format.nRate, format.nChannels, path), S_OK);
    const std::vector<BYTE> pcm = MakePcm(20 * kBlockFrames, 2, 16);

    {
        const CFileSizeLimit limit(c.cbLimit);
        const StreamResult stream =
            StreamThrough(converter.pFilter.Get(), converter.pInput.Get(), format, pcm, {16384});
        EXPECT_EQ(stream.hrConnect == S_OK, c.bConnects);
        EXPECT_EQ(converter.WriterStatus(), 3u);
        EXPECT_TRUE(FAILED(converter.pControl->EndWriting()));
        EXPECT_EQ(converter.WriterStatus(), 3u);
    }

    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_LE(std::filesystem::file_size(path), c.cbLimit);
    if (c.bConnects) {
        EXPECT_GT(std::filesystem::file_size(path), 4u + 38u + 4u + 16384u);
        ExpectWriterMetadata(path);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, FlacDiskFullTest,
                         ::testing::Values(DiskFullCase{"BeforeTheHeader", 8192, false},
                                           DiskFullCase{"WhileEncoding", 65536, true}),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

} // namespace
