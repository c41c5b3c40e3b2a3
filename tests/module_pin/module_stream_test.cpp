// A host's conversion to WAVE: the file that libsndfile reads back holds what
// was sent, after the channel conversion and gain asked for, with the header
// shape, channel mask and counters of the output format.
#include <cmath>

#include "tests/support/case_name.h"
#include "tests/module_pin/module_pin_fixture.h"

namespace {

// Sends PCM at 44100 to a 44100 output, so no resampling blurs the values and the samples read
// back can be compared exactly. Settings such as gain come after WaveConverter and before Stream,
// and the file is read once EndWriting or the release of the converter has completed it. The later
// tests cover the life of the writer: no samples at all, release without EndWriting, and a second
// connection while the first file is still open.
struct RoundTripCase {
    const char *pszName;
    WORD nInChannels;
    WORD nBits;
    DWORD nOutChannels;
};

class WaveRoundTrip : public ModulePinTest, public ::testing::WithParamInterface<RoundTripCase> {};

// The mask has one bit for each channel, which holds for the counts used here: 1, 2 and 6. Another
// count would fall into the stereo default and needs its own case.
DWORD ExpectedMask(DWORD nChannels)
{
    switch (nChannels) {
    case 1: return 0x4;
    case 6: return 0x3F;
    default: return 0x3;
    }
}

TEST_P(WaveRoundTrip, WritesWhatWasSent)
{
    const RoundTripCase &c = GetParam();
    const std::string path = Path("out.wav");
    const CConverter converter = WaveConverter(44100, c.nOutChannels, path);
    const UINT cbFrame = c.nInChannels * c.nBits / 8u;
    const std::vector<BYTE> stream = MakePcm(20000, c.nInChannels, c.nBits);
    // The sizes include an empty sample and a piece of 7 frames, which is 126 bytes for six
    // channels at 24 bits.
    ExpectStreamed(
        Stream(converter, {44100, c.nInChannels, c.nBits}, stream, InFrames({1000, 0, 7, 4096, 333}, cbFrame)));
    ASSERT_EQ(S_OK, converter.pControl->EndWriting());
    EXPECT_EQ(QCONV_STATUS_OK, converter.WriterStatus());

    // The expected samples come from the bytes that were sent. Six channels to mono keep every
    // sixth value, so 120000 samples become 20000.
    const std::vector<int32_t> expected = ConvertChannels(PcmSamples(stream, c.nBits), c.nInChannels, c.nOutChannels);
    const WavContents wav = ReadWav(path);
    ASSERT_TRUE(wav.bOpened);
    EXPECT_EQ(static_cast<int>(c.nOutChannels), wav.nChannels);
    EXPECT_EQ(44100, wav.nRate);
    EXPECT_EQ(expected, wav.samples);

    const std::vector<BYTE> file = ReadFileBytes(path);
    // More than two channels or more than 16 bits need the extensible format chunk of 40 bytes
    // instead of 16. With 12 bytes of RIFF header and two chunk headers of 8 bytes, the header is
    // 68 or 44 bytes long.
    const bool bExtensible = c.nOutChannels > 2 || c.nBits > 16;
    const size_t cbHeader = bExtensible ? 68 : 44;
    const size_t cbData = expected.size() * c.nBits / 8;
    ASSERT_EQ(cbHeader + cbData, file.size());
    // The RIFF size leaves out its own 8-byte chunk header. Six channels at 24 bits give a file of
    // 360068 bytes and a size field of 360060.
    EXPECT_EQ(file.size() - 8, LittleEndian32(file, 4));
    EXPECT_EQ(bExtensible ? 0xFFFE : 1, LittleEndian16(file, 20));
    EXPECT_EQ(44100u * c.nOutChannels * c.nBits / 8, LittleEndian32(file, 28));
    if (bExtensible) {
        EXPECT_EQ(ExpectedMask(c.nOutChannels), LittleEndian32(file, 40));
    }
    // The data size is the last field before the samples, at offset 40 in the short header and 64
    // in the extensible one.
    EXPECT_EQ(cbData, LittleEndian32(file, cbHeader - 4));

    // Mono input is counted at half the samples written, whatever the output: Mono16 writes 20000
    // and reports 10000, Mono16ToStereo writes 40000 and reports 20000.
    const ULONGLONG nReported = c.nInChannels == 1 ? expected.size() / 2 : expected.size();
    ULONGLONG llSamples = 0;
    ASSERT_EQ(S_OK, converter.pControl->GetSamplesWritten64(&llSamples));
    EXPECT_EQ(nReported, llSamples);
    DWORD dwSamples = 0;
    ASSERT_EQ(S_OK, converter.pControl->GetSamplesWritten(&dwSamples));
    EXPECT_EQ(nReported, dwSamples);
    LONGLONG llMs = -1;
    ASSERT_EQ(S_OK, converter.pControl->GetDurationMs(&llMs));
    // The duration follows the samples in the file, not the halved counter, and drops the
    // fraction: 20000 frames last 453.51 ms and give 453.
    EXPECT_EQ(static_cast<LONGLONG>(static_cast<double>(expected.size()) / (c.nOutChannels * 44100) * 1000.0), llMs);
}

INSTANTIATE_TEST_SUITE_P(Channels, WaveRoundTrip,
                         ::testing::Values(RoundTripCase{"Stereo16", 2, 16, 2}, RoundTripCase{"Stereo24", 2, 24, 2},
                                           RoundTripCase{"Mono16", 1, 16, 1}, RoundTripCase{"Mono16ToStereo", 1, 16, 2},
                                           RoundTripCase{"Mono24ToStereo", 1, 24, 2}, RoundTripCase{"Six16", 6, 16, 6},
                                           RoundTripCase{"Six24", 6, 24, 6}, RoundTripCase{"Stereo16ToMono", 2, 16, 1},
                                           RoundTripCase{"Stereo24ToMono", 2, 24, 1},
                                           RoundTripCase{"Six24ToMono", 6, 24, 1}),
                         CaseName());

TEST_F(ModulePinTest, AppliesTheGainToEverySample)
{
    const std::string path = Path("gain.wav");
    const CConverter converter = WaveConverter(44100, 2, path);
    ASSERT_EQ(S_OK, converter.pControl->SetOutputGain(TRUE, -6.0));
    // Both signs, both 16-bit limits and zero are present. The values 5 and -5 show the rounding,
    // since they become about 2.506 and -2.506.
    const std::vector<int32_t> sent = {1000, -1000, 32767, -32768, 5, -5, 0, 12345};
    std::vector<int32_t> loud;
    for (int i = 0; i < 2000; ++i) {
        loud.insert(loud.end(), sent.begin(), sent.end());
    }
    // The 6-byte piece is one and a half stereo frames, so the gain also has to work on samples
    // that end inside a frame.
    ExpectStreamed(Stream(converter, {44100, 2, 16}, PcmBytes(loud, 16), {4000, 6}));
    ASSERT_EQ(S_OK, converter.pControl->EndWriting());

    const double dGain = std::pow(10.0, -6.0 / 20.0);
    std::vector<int32_t> expected;
    for (int32_t v : loud) {
        // The cast cuts toward zero, so 5 becomes 2 and -5 becomes -2. Rounding to nearest would
        // give 3 and -3.
        expected.push_back(static_cast<int32_t>(v * dGain));
    }
    EXPECT_EQ(expected, ReadWav(path).samples);
}

TEST_F(ModulePinTest, WithoutSamplesWritesAnEmptyWaveFile)
{
    const std::string path = Path("empty.wav");
    const CConverter converter = WaveConverter(44100, 2, path);
    ExpectStreamed(Stream(converter, {44100, 2, 16}, {}, {}));
    ASSERT_EQ(S_OK, converter.pControl->EndWriting());
    const std::vector<BYTE> file = ReadFileBytes(path);
    ASSERT_EQ(44u, file.size());
    // The size field is the 44-byte file less the 8 bytes of the RIFF chunk header.
    EXPECT_EQ(36u, LittleEndian32(file, 4));
    EXPECT_EQ(0u, LittleEndian32(file, 40));
    // The first call has already ended the writing, so a repeated one reports E_FAIL.
    EXPECT_EQ(E_FAIL, converter.pControl->EndWriting());
}

TEST_F(ModulePinTest, ReleasingTheConverterAfterEndOfStreamKeepsThePendingBytes)
{
    const std::string path = Path("released.wav");
    const std::vector<BYTE> stream = MakePcm(1500, 2, 16);
    {
        // The inner scope releases the converter before the file is read. The 6000 bytes are one
        // 4096-byte WAVE block and 1904 bytes more, and this remainder has to reach the file
        // without a call to EndWriting.
        const CConverter converter = WaveConverter(44100, 2, path);
        ExpectStreamed(Stream(converter, {44100, 2, 16}, stream, {6000}));
    }
    EXPECT_EQ(PcmSamples(stream, 16), ReadWav(path).samples);
}

// A second connection without EndWriting starts the writer that is still
// there again instead of creating a new one: the WAVE writer still has its file
// open and refuses, and EndWriting then completes the first stream's file.
TEST_F(ModulePinTest, ConnectingAgainBeforeEndWritingRestartsTheSameWriter)
{
    const std::string path = Path("first.wav");
    const CConverter converter = WaveConverter(44100, 2, path);
    const std::vector<BYTE> first = MakePcm(1500, 2, 16);
    ExpectStreamed(Stream(converter, {44100, 2, 16}, first, {6000}));
    // The new path is accepted but does not move the open file; the checks below find the samples
    // in first.wav and no second.wav.
    ASSERT_EQ(S_OK, converter.pControl->SetOutputPath(Wide(Path("second.wav")).c_str()));
    // The first graph is gone and has disconnected the pin; its writer stays.
    IPin *pConnected = nullptr;
    ASSERT_EQ(VFW_E_NOT_CONNECTED, converter.pInput->ConnectedTo(&pConnected));
    EXPECT_TRUE(FAILED(Stream(converter, {44100, 2, 16}, MakePcm(1000, 2, 16), {4000}).hrConnect));
    // The refused connection must not mark the first stream's writer as failed, or its file could
    // not be completed with success.
    EXPECT_EQ(QCONV_STATUS_OK, converter.WriterStatus());
    ASSERT_EQ(S_OK, converter.pControl->EndWriting());
    EXPECT_EQ(PcmSamples(first, 16), ReadWav(path).samples);
    EXPECT_FALSE(ReadWav(Path("second.wav")).bOpened);
}

} // namespace
