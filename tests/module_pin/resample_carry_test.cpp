// The resampled path inside the pin: whole chunks go to the converter, the
// rest is carried to the next sample and flushed at the end of the stream.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"
#include "tests/support/standalone_pin.h"
#include "writers/format_wav.h"

namespace {

class ResampleCarry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, m_harness.Connect({48000, 2, 16}));
        ASSERT_EQ(8192u, m_harness.Pin().m_cbResampleChunk);
        ASSERT_EQ(0u, m_harness.Pin().m_cbCarry);
    }

    CTestEnvironment m_env;
    CStandalonePin m_harness;
    std::vector<BYTE> m_stream = MakePcm(2250, 2, 16);
};

TEST_F(ResampleCarry, CarriesPartialChunksAndFlushesThemAtTheEnd)
{
    const std::string path = m_env.Path("out.wav");
    ASSERT_EQ(S_OK, m_harness.StartWave(path));
    CDumpInputPin &pin = m_harness.Pin();

    ASSERT_EQ(S_OK, pin.FeedResampled(m_stream.data(), 3000));
    EXPECT_EQ(3000u, pin.m_cbCarry);
    EXPECT_EQ(0u, pin.SamplesWritten64());
    EXPECT_EQ(0u, pin.m_pWriter->PendingBytes());

    ASSERT_EQ(S_OK, pin.FeedResampled(m_stream.data() + 3000, 6000));
    EXPECT_EQ(808u, pin.m_cbCarry);
    EXPECT_EQ(1845u * 4 - 4096, pin.m_pWriter->PendingBytes()); // one chunk gave 1845 frames: one block and a rest

    ASSERT_EQ(S_OK, pin.FlushResampler());
    EXPECT_EQ(0u, pin.m_cbCarry);
    EXPECT_EQ(nullptr, pin.m_pCarry);
    ASSERT_EQ(S_OK, m_harness.EndWriting());

    const WavContents wav = ReadWav(path);
    EXPECT_EQ(44100, wav.nRate);
    EXPECT_EQ((2250 * 441 + 479) / 480, wav.nFrames);
}

// The chunk that the carry starts is completed in the carry's own buffer: a
// failure after that keeps the carried bytes as they were.
TEST_F(ResampleCarry, AWriterFailureLeavesTheCarryAsItWas)
{
    ASSERT_EQ(S_OK, m_harness.StartWave(m_env.Path("out.wav")));
    CDumpInputPin &pin = m_harness.Pin();
    ASSERT_EQ(S_OK, pin.FeedResampled(m_stream.data(), 3000));
    auto *pWriter = static_cast<CFormatWAV *>(pin.m_pWriter);
    CloseHandle(pWriter->m_hFile);
    pWriter->m_hFile = INVALID_HANDLE_VALUE; // every later block write fails

    EXPECT_EQ(E_FAIL, pin.FeedResampled(m_stream.data() + 3000, 6000));
    ASSERT_EQ(3000u, pin.m_cbCarry);
    ASSERT_NE(nullptr, pin.m_pCarry);
    EXPECT_TRUE(std::equal(m_stream.begin(), m_stream.begin() + 3000, pin.m_pCarry));
}

TEST_F(ResampleCarry, FlushWithoutWriterDiscardsTheTail)
{
    CDumpInputPin &pin = m_harness.Pin();
    ASSERT_EQ(nullptr, pin.m_pWriter);
    ASSERT_EQ(S_OK, pin.FeedResampled(m_stream.data(), 808));
    ASSERT_EQ(808u, pin.m_cbCarry);
    EXPECT_EQ(S_OK, pin.FlushResampler());
    EXPECT_EQ(0u, pin.m_cbCarry);
    // The tail went nowhere: there is still no writer to hold it, and nothing was counted.
    EXPECT_EQ(nullptr, pin.m_pWriter);
    EXPECT_EQ(0u, pin.SamplesWritten64());
}

TEST_F(ResampleCarry, RefusesEmptyAndMissingInput)
{
    CDumpInputPin &pin = m_harness.Pin();
    EXPECT_EQ(E_POINTER, pin.FeedResampled(nullptr, 10));
    EXPECT_EQ(E_INVALIDARG, pin.FeedResampled(m_stream.data(), 0));
    EXPECT_EQ(0u, pin.m_cbCarry);
}

TEST(ResampleUnconfigured, FailsWhenTheConverterWasNeverSetUp)
{
    CStandalonePin harness;
    ASSERT_EQ(S_OK, harness.Connect({44100, 2, 16}));
    const std::vector<BYTE> stream = MakePcm(100, 2, 16);
    CDumpInputPin &pin = harness.Pin();
    pin.m_nOutSampleRate = 48000; // changed after the connection: the converter was never initialised
    EXPECT_EQ(E_UNEXPECTED, pin.FeedResampled(stream.data(), static_cast<UINT>(stream.size())));
    EXPECT_EQ(E_UNEXPECTED, pin.FlushResampler());
}

} // namespace
