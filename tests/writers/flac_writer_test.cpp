// CFormatFLAC driven directly on a real input pin: block sizes and the block
// buffer, refused settings, abandoning a file, and faults when opening.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "tests/writers/flac_check.h"
#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"
#include "tests/support/sleep_recorder.h"
#include "tests/support/standalone_pin.h"
#include "writers/format_flac.h"
#include "tests/support/case_name.h"
#include "tests/support/file_size_limit.h"

namespace {

constexpr HRESULT kFormatNotSupported = QRT_HR(0x80040815);
constexpr const char *kUnsetMd5 = "00000000000000000000000000000000";

class FlacWriterTest : public ::testing::Test {
protected:
    // Output format 0x100C/29 (its 73728-byte block buffer) at the path, for an input of this
    // width, channels and rate, which the output keeps.
    void Configure(unsigned nChannels, unsigned nBits, unsigned nRate, const std::string &path)
    {
        ASSERT_EQ(m_harness.SetOutput(0x100C, 29, path), S_OK);
        m_harness.SetStream(nChannels, nBits, nRate);
    }

    CSleepRecorder m_sleeps; // the pause after a failure is not waited for
    CTestEnvironment m_env;
    CStandalonePin m_harness;
};

struct BlockCase {
    unsigned nChannels;
    unsigned nBits;
    UINT cbBlock;
};

void PrintTo(const BlockCase &c, std::ostream *os) { *os << c.nChannels << "Channels" << c.nBits << "Bits"; }

class FlacWriterBlockTest : public FlacWriterTest, public ::testing::WithParamInterface<BlockCase> {};

// Every block is 4096 frames; the buffer holds it whatever the frame size,
// also for 7 and 8 channels of 24 bits, which need more than the pin allocates.
TEST_P(FlacWriterBlockTest, BlocksOf4096FramesRoundTrip)
{
    const BlockCase c = GetParam();
    const std::string path = m_env.Path("out.flac");
    Configure(c.nChannels, c.nBits, 48000, path);
    CFormatFLAC *pWriter = m_harness.AttachWriter<CFormatFLAC>();
    ASSERT_EQ(pWriter->StartWriting(&m_harness.Pin()), S_OK);
    EXPECT_EQ(pWriter->BlockSize(), c.cbBlock);

    const unsigned nFrames = 2 * CFormatFLAC::kFramesPerBlock + 1234;
    const auto pcm = PcmWithExtremes(nFrames, c.nChannels, c.nBits);
    ASSERT_EQ(m_harness.Feed(pcm, 30000), S_OK);
    ASSERT_EQ(m_harness.EndWriting(), S_OK);

    EXPECT_TRUE(FlacTestPasses(path));
    const FlacStreamInfo info = ReadStreamInfo(path);
    EXPECT_EQ(info.nChannels, c.nChannels);
    EXPECT_EQ(info.nBits, c.nBits);
    EXPECT_EQ(info.nTotalSamples, nFrames);
    EXPECT_EQ(ReadWav(path).samples, PcmSamples(pcm, c.nBits));
    EXPECT_EQ(m_harness.Pin().SamplesWritten64(), static_cast<ULONGLONG>(nFrames) * c.nChannels);
}

INSTANTIATE_TEST_SUITE_P(Widths, FlacWriterBlockTest,
                         ::testing::Values(BlockCase{1, 16, 8192}, BlockCase{2, 16, 16384}, BlockCase{6, 24, 73728},
                                           BlockCase{7, 24, 86016}, BlockCase{8, 24, 98304}, BlockCase{8, 16, 65536}),
                         [](const auto &testInfo) { return ::testing::PrintToString(testInfo.param); });

struct RefusedCase {
    const char *name;
    unsigned nChannels;
    unsigned nBits;
    unsigned nRate;
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class FlacWriterRefusedTest : public FlacWriterTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FlacWriterRefusedTest, UnsupportedOutputOpensNothing)
{
    const RefusedCase c = GetParam();
    const std::string path = m_env.Path("refused.flac");
    Configure(c.nChannels, c.nBits, c.nRate, path);
    CFormatFLAC *pWriter = m_harness.AttachWriter<CFormatFLAC>();

    EXPECT_EQ(pWriter->StartWriting(&m_harness.Pin()), kFormatNotSupported);
    EXPECT_EQ(pWriter->m_pEncoder, nullptr);
    EXPECT_EQ(pWriter->m_pFile, nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(pWriter->BlockSize(), m_harness.Pin().m_cbCodecBlock); // not 4096 frames
    EXPECT_EQ(m_harness.Pin().WriterStatus(), 0);
    EXPECT_EQ(pWriter->FinishWriting(TRUE), E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(Settings, FlacWriterRefusedTest,
                         ::testing::Values(RefusedCase{"Rate44056", 2, 16, 44056}, RefusedCase{"Rate0", 2, 16, 0},
                                           RefusedCase{"NoChannels", 0, 16, 44100},
                                           RefusedCase{"NineChannels", 9, 24, 44100},
                                           RefusedCase{"Width8", 2, 8, 44100}, RefusedCase{"Width32", 2, 32, 44100}),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(FlacWriterTest, StartWithoutPinIsRefused)
{
    CFormatFLAC writer;
    EXPECT_EQ(writer.StartWriting(nullptr), E_POINTER);
    EXPECT_EQ(writer.WriteBlock(), E_FAIL);
    EXPECT_EQ(writer.FinishWriting(TRUE), E_FAIL);
}

// Abandoning (FinishWriting with FALSE) and destroying a started writer both
// delete the encoder without finishing: the frames written so far stay in the
// file, but STREAMINFO never gets the sample count or the MD5 signature.
TEST_F(FlacWriterTest, AbandonedFileKeepsFramesButIsNotFinished)
{
    for (const bool bDestroy : {false, true}) {
        SCOPED_TRACE(bDestroy ? "destroyed" : "FinishWriting(FALSE)");
        const std::string path = m_env.Path(bDestroy ? "destroyed.flac" : "abandoned.flac");
        Configure(2, 16, 44100, path);
        CFormatFLAC *pWriter = m_harness.AttachWriter<CFormatFLAC>();
        ASSERT_EQ(pWriter->StartWriting(&m_harness.Pin()), S_OK);
        ASSERT_EQ(m_harness.Feed(PcmWithExtremes(5 * CFormatFLAC::kFramesPerBlock + 100, 2, 16), 16384), S_OK);
        if (bDestroy) {
            m_harness.AttachWriter<CFormatFLAC>();
        } else {
            EXPECT_EQ(pWriter->FinishWriting(FALSE), S_OK);
            EXPECT_EQ(pWriter->m_pEncoder, nullptr);
            EXPECT_EQ(pWriter->m_pFile, nullptr);
            EXPECT_EQ(pWriter->FinishWriting(TRUE), E_FAIL);
        }
        const FlacStreamInfo info = ReadStreamInfo(path);
        EXPECT_EQ(info.nTotalSamples, 0u);
        EXPECT_EQ(info.md5, kUnsetMd5);
        EXPECT_GT(std::filesystem::file_size(path), 4u + 38u + 4u + CFormatFLAC::kPaddingLength);
        EXPECT_EQ(m_harness.Pin().WriterStatus(), 0);
    }
}

// A reconnection starts the same writer again: the old encoder goes, the file
// is written anew without the bytes the old stream left pending, and no
// descriptor is left behind. Here the second stream has a smaller block size
// than what was pending.
TEST_F(FlacWriterTest, StartingAgainBeginsAFreshFile)
{
    const std::string path = m_env.Path("again.flac");
    Configure(6, 24, 96000, path);
    CFormatFLAC *pWriter = m_harness.AttachWriter<CFormatFLAC>();
    const int nDescriptors = CountOpenDescriptors();
    ASSERT_EQ(pWriter->StartWriting(&m_harness.Pin()), S_OK);
    ASSERT_EQ(m_harness.Feed(PcmWithExtremes(CFormatFLAC::kFramesPerBlock + 3000, 6, 24, 7), 18000), S_OK);
    ASSERT_EQ(pWriter->PendingBytes(), 3000u * 6 * 3);

    m_harness.Pin().m_nOutChannels = 1;
    ASSERT_EQ(pWriter->StartWriting(&m_harness.Pin()), S_OK);
    EXPECT_EQ(pWriter->PendingBytes(), 0u);
    EXPECT_EQ(CountOpenDescriptors(), nDescriptors + 1);

    const auto pcm = PcmWithExtremes(5000, 1, 24, 9);
    ASSERT_EQ(m_harness.Feed(pcm, 4000), S_OK);
    ASSERT_EQ(m_harness.EndWriting(), S_OK);
    EXPECT_EQ(CountOpenDescriptors(), nDescriptors);
    EXPECT_TRUE(FlacTestPasses(path));
    EXPECT_EQ(ReadStreamInfo(path).nChannels, 1u);
    EXPECT_EQ(ReadWav(path).samples, PcmSamples(pcm, 24));
}

// The host may change the pin's channel count while samples flow; the file
// keeps the layout it was started with and libFLAC reads only what was widened.
TEST_F(FlacWriterTest, ChannelCountChangedWhileStreamingKeepsTheFileLayout)
{
    const std::string path = m_env.Path("layout.flac");
    Configure(6, 24, 48000, path);
    CFormatFLAC *pWriter = m_harness.AttachWriter<CFormatFLAC>();
    ASSERT_EQ(pWriter->StartWriting(&m_harness.Pin()), S_OK);
    const auto pcm = PcmWithExtremes(3 * CFormatFLAC::kFramesPerBlock + 10, 6, 24);
    const size_t cbFirst = 73728;
    ASSERT_EQ(m_harness.Feed({pcm.begin(), pcm.begin() + cbFirst}, cbFirst), S_OK);
    m_harness.Pin().m_nOutChannels = 1;
    ASSERT_EQ(m_harness.Feed({pcm.begin() + cbFirst, pcm.end()}, 20000), S_OK);
    ASSERT_EQ(m_harness.EndWriting(), S_OK);

    EXPECT_TRUE(FlacTestPasses(path));
    EXPECT_EQ(ReadStreamInfo(path).nChannels, 6u);
    EXPECT_EQ(ReadWav(path).samples, PcmSamples(pcm, 24));
    EXPECT_EQ(m_harness.Pin().SamplesWritten64(), pcm.size() / 3);
}

TEST_F(FlacWriterTest, MissingFolderFailsWithStatusUnchanged)
{
    Configure(2, 16, 44100, m_env.Path("missing/out.flac"));
    CFormatFLAC *pWriter = m_harness.AttachWriter<CFormatFLAC>();
    EXPECT_EQ(pWriter->StartWriting(&m_harness.Pin()), E_FAIL);
    EXPECT_EQ(pWriter->m_pFile, nullptr);
    EXPECT_EQ(pWriter->WriteBlock(), E_FAIL);
    EXPECT_EQ(m_harness.Pin().WriterStatus(), 0);
    EXPECT_EQ(m_harness.EndWriting(), E_FAIL);
}

// The stream header does not fit on the disk: initialisation fails with
// status 3, and the FILE that libFLAC had already taken is closed exactly once.
TEST_F(FlacWriterTest, DiskTooFullForTheHeaderFailsAtStart)
{
    const std::string path = m_env.Path("header.flac");
    Configure(2, 16, 44100, path);
    CFormatFLAC *pWriter = m_harness.AttachWriter<CFormatFLAC>();
    {
        const CFileSizeLimit limit(8192);
        const int nDescriptors = CountOpenDescriptors();
        EXPECT_EQ(pWriter->StartWriting(&m_harness.Pin()), E_FAIL);
        EXPECT_EQ(pWriter->m_pFile, nullptr);
        EXPECT_EQ(pWriter->m_pEncoder, nullptr);
        EXPECT_EQ(m_harness.Pin().WriterStatus(), 3);
        EXPECT_EQ(CountOpenDescriptors(), nDescriptors);
        EXPECT_EQ(m_harness.EndWriting(), E_FAIL);
    }
    EXPECT_EQ(std::filesystem::file_size(path), 8192u);
}

} // namespace
