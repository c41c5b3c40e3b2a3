// Conversion to another sample rate through the module: the number of output
// frames, and the same output whatever the sizes of the delivered samples.
#include "tests/support/case_name.h"
#include "tests/module_pin/module_pin_fixture.h"

namespace {

// Streams generated PCM through a converter whose output rate is 44100 and checks the finished
// file. The usual path is WaveConverter, Stream, ExpectStreamed, EndWriting and only then the read
// back, since EndWriting completes the file. Two parameterized suites vary the input format and
// the delivery sizes. The last test drives the graph by hand, because it has to change the output
// rate between Connect and Run.
struct RateCase {
    const char *pszName;
    PcmFormat input;
    DWORD nOutChannels;
    UINT nFrames;
};

class ResampledWave : public ModulePinTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(ResampledWave, HasTheExpectedNumberOfFrames)
{
    const RateCase &c = GetParam();
    const std::string path = Path("resampled.wav");
    const CConverter converter = WaveConverter(44100, c.nOutChannels, path);
    const UINT cbFrame = c.input.nChannels * c.input.nBits / 8u;
    const std::vector<BYTE> stream = MakePcm(c.nFrames, c.input.nChannels, c.input.nBits);
    ExpectStreamed(Stream(converter, c.input, stream, InFrames({1000, 3, 2048, 5000}, cbFrame)));
    ASSERT_EQ(S_OK, converter.pControl->EndWriting());

    const WavContents wav = ReadWav(path);
    ASSERT_TRUE(wav.bOpened);
    EXPECT_EQ(44100, wav.nRate);
    EXPECT_EQ(static_cast<int>(c.nOutChannels), wav.nChannels);
    // The frame count rounds up: 30000 frames at 48000 give 27562.5 and so 27563, while 12345 at
    // 22050 give exactly 24690. The 64-bit product keeps counts above 97391 frames from wrapping.
    const auto nExpected =
        static_cast<int64_t>((static_cast<ULONGLONG>(c.nFrames) * 44100 + c.input.nRate - 1) / c.input.nRate);
    EXPECT_EQ(nExpected, wav.nFrames);
    ULONGLONG llSamples = 0;
    converter.pControl->GetSamplesWritten64(&llSamples);
    const auto llOutSamples = static_cast<ULONGLONG>(nExpected) * c.nOutChannels;
    // Mono input is reported at half the samples written: 24690 stereo frames hold 49380 samples,
    // and the counter says 24690. Stereo input reports the full count, also when the output is
    // mono.
    EXPECT_EQ(c.input.nChannels == 1 ? llOutSamples / 2 : llOutSamples, llSamples);
}

INSTANTIATE_TEST_SUITE_P(Rates, ResampledWave,
                         ::testing::Values(RateCase{"From48000", {48000, 2, 16}, 2, 30000},
                                           RateCase{"From22050MonoToStereo", {22050, 1, 16}, 2, 12345},
                                           RateCase{"From96000At24Bits", {96000, 2, 24}, 2, 20000},
                                           RateCase{"From48000StereoToMono", {48000, 2, 24}, 1, 9000}),
                         CaseName());

TEST_F(ModulePinTest, ResampledMonoToStereoHasEqualChannels)
{
    const std::string path = Path("mono.wav");
    const CConverter converter = WaveConverter(44100, 2, path);
    ExpectStreamed(Stream(converter, {48000, 1, 16}, MakePcm(5000, 1, 16), {3000}));
    ASSERT_EQ(S_OK, converter.pControl->EndWriting());
    const WavContents wav = ReadWav(path);
    // The loop below reads the samples as left and right pairs, so another channel count has to
    // end the test here.
    ASSERT_EQ(2, wav.nChannels);
    for (size_t i = 0; i + 1 < wav.samples.size(); i += 2) {
        ASSERT_EQ(wav.samples[i], wav.samples[i + 1]) << "frame " << i / 2;
    }
}

class ResampledSplits : public ModulePinTest, public ::testing::WithParamInterface<std::vector<UINT>> {};

TEST_P(ResampledSplits, GiveTheSameFileAsOneLongSample)
{
    const std::vector<BYTE> stream = MakePcm(10000, 2, 16);
    std::vector<std::vector<BYTE>> files;
    // The first pass sends all 40000 bytes as one sample and is the reference; the second uses the
    // parameter's sizes. Each pass has its own converter and file, split0.wav and then split1.wav.
    for (const std::vector<UINT> &sizes : {std::vector<UINT>{static_cast<UINT>(stream.size())}, GetParam()}) {
        const std::string path = Path("split" + std::to_string(files.size()) + ".wav");
        const CConverter converter = WaveConverter(44100, 2, path);
        ExpectStreamed(Stream(converter, {48000, 2, 16}, stream, sizes));
        ASSERT_EQ(S_OK, converter.pControl->EndWriting());
        files.push_back(ReadFileBytes(path));
    }
    EXPECT_EQ(files[0].size(), files[1].size());
    EXPECT_TRUE(files[0] == files[1]);
}

// The sizes are bytes, not frames. With 4-byte frames, 12345, 1 and 7 cut inside a frame, 8191 and
// 8193 lie on either side of 8192, and 0 is an empty sample.
INSTANTIATE_TEST_SUITE_P(Sizes, ResampledSplits,
                         ::testing::Values(std::vector<UINT>{3000, 6000}, std::vector<UINT>{8192}, std::vector<UINT>{4},
                                           std::vector<UINT>{12345, 1, 7}, std::vector<UINT>{8191, 8193, 0, 20000}));

} // namespace

namespace {

TEST_F(ModulePinTest, RateChangedAfterTheConnectionFailsEverySampleAndTheEndOfStream)
{
    const std::string path = Path("changed.wav");
    const CConverter converter = WaveConverter(44100, 2, path);
    // The source has the same rate as the output at this point, so the connection is accepted
    // without resampling.
    CComPtr<CTestSource> pSource(CTestSource::Create(PcmFormat{44100, 2, 16}));
    pSource->SetStream(MakePcm(3000, 2, 16), {4000});
    CTestGraph graph;
    ASSERT_EQ(S_OK, graph.Add(pSource.Get(), u"Source"));
    ASSERT_EQ(S_OK, graph.Add(converter.pFilter.Get(), u"Converter"));
    ASSERT_EQ(S_OK, graph.Connect(pSource->OutputPin(), converter.pInput.Get()));
    // The converter was not configured at the connection, since the rates were equal then.
    ASSERT_EQ(S_OK, converter.pControl->SetOutputSampleRate(48000));
    ASSERT_EQ(S_OK, graph.Run());
    pSource->StartDelivery();
    const DeliveryResult delivery = pSource->WaitDelivered();
    graph.Stop();
    // Without a delivered sample the loop would check nothing and pass.
    ASSERT_FALSE(delivery.receiveResults.empty());
    for (HRESULT hr : delivery.receiveResults) {
        EXPECT_EQ(E_UNEXPECTED, hr);
    }
    EXPECT_EQ(E_UNEXPECTED, delivery.hrEndOfStream);
    EXPECT_EQ(QCONV_STATUS_OK, converter.WriterStatus());
    EXPECT_EQ(S_OK, converter.pControl->EndWriting());
    // None of the 12000 bytes sent reaches the file; EndWriting leaves just the 44-byte header.
    EXPECT_EQ(44u, ReadFileBytes(path).size());
}

} // namespace
