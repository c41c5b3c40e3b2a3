// The end of writing through the outer object: EndWriting, the last release,
// and the progress queries after a real stream.
#include <qds/errors.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/graph_runner.h"
#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"
#include "tests/support/tag_doubles.h"

namespace {

constexpr DWORD kRate = 44100;

class WritingTest : public QuarnelModuleTest {
protected:
    // Streams nFrames of generated PCM of the given input format into a WAVE
    // converter, in samples that hold whole frames of every format used here.
    StreamResult Stream(const CConverter &converter, const PcmFormat &format, UINT nFrames) const
    {
        // The largest frame used is 12 bytes, for six channels of 16 bits: 3996 bytes hold 333
        // such frames and 1236 hold 103. Both sizes also divide by the 2, 4 and 6 byte frames of
        // the other formats.
        const std::vector<BYTE> pcm = MakePcm(nFrames, format.nChannels, format.nBits);
        return StreamThrough(converter.pFilter.Get(), converter.pInput.Get(), format, pcm, {3996, 1236});
    }

    // dwChannels is the output channel count; the input's count comes later from the format given
    // to Stream. EXPECT_EQ is used because the ASSERT macros return without a value and cannot
    // stand in a function that returns a converter.
    CConverter NewWaveConverter(DWORD dwChannels, const std::string &path) const
    {
        CConverter converter = NewConverter();
        EXPECT_EQ(S_OK, converter.Configure(QCONV_FORMAT_WAVE, kRate, dwChannels, path));
        return converter;
    }
};

TEST_F(WritingTest, ReleasingTheLastReferenceFinishesTheFile)
{
    const std::string path = Path("released.wav");
    const PcmFormat format{kRate, 2, 16};
    {
        // The converter lives only in this block and EndWriting is not called, so leaving the
        // block gives up the last references. The file is read afterwards, when its header and
        // samples must be complete.
        CConverter converter = NewWaveConverter(2, path);
        const StreamResult result = Stream(converter, format, 10000);
        ASSERT_EQ(S_OK, result.hrConnect);
        ASSERT_EQ(S_OK, result.delivery.hrEndOfStream);
        EXPECT_EQ(EC_COMPLETE, result.lEventCode);
    }
    const WavContents wav = ReadWav(path);
    ASSERT_TRUE(wav.bOpened);
    EXPECT_EQ(2, wav.nChannels);
    EXPECT_EQ(static_cast<int>(kRate), wav.nRate);
    EXPECT_EQ(10000, wav.nFrames);
    EXPECT_EQ(PcmSamples(MakePcm(10000, 2, 16), 16), wav.samples);
}

TEST_F(WritingTest, StoppedGraphKeepsTheWriterUntilEndWriting)
{
    const std::string path = Path("stopped.wav");
    CConverter converter = NewWaveConverter(2, path);
    const StreamResult result = Stream(converter, {kRate, 2, 24}, 5000);
    ASSERT_EQ(S_OK, result.hrConnect);
    // The graph is stopped now; the format is fixed once writing has started.
    EXPECT_EQ(E_FAIL, converter.pControl->SetOutputFormatValue(QCONV_FORMAT_FLAC));
    DWORD dwFormat = 0;
    converter.pControl->GetOutputFormatValue(&dwFormat);
    EXPECT_EQ(QCONV_FORMAT_WAVE, dwFormat);
    // The second byte of the input format is the sample width.
    DWORD dwRate = 0;
    BYTE bChannels = 0;
    BYTE bBits = 0;
    EXPECT_EQ(S_OK, converter.pControl->GetInputFormat(&dwRate, &bChannels, &bBits));
    EXPECT_EQ(kRate, dwRate);
    EXPECT_EQ(2, bChannels);
    EXPECT_EQ(24, bBits);
    EXPECT_EQ(S_OK, converter.pControl->EndWriting());
    // The first call ended the writer, so a second one has nothing to end and fails. The status
    // stays OK, so this failure does not count as a writing error.
    EXPECT_EQ(E_FAIL, converter.pControl->EndWriting());
    EXPECT_EQ(QCONV_STATUS_OK, converter.WriterStatus());
    const WavContents wav = ReadWav(path);
    ASSERT_TRUE(wav.bOpened);
    EXPECT_EQ(5000, wav.nFrames);
    EXPECT_EQ(PcmSamples(MakePcm(5000, 2, 24), 24), wav.samples);
}

// The sample count is frames times output channels, halved for a mono input and rounded down:
// 44100 mono frames written as stereo give 88200 / 2 = 44100, and 1001 written as mono give 500.
// The duration follows the frames without halving: 1001 frames at 44100 Hz last 22.7 ms and are
// reported as 22.
TEST_F(WritingTest, ProgressQueriesReportTheWrittenCounts)
{
    struct Case {
        PcmFormat input;
        DWORD dwOutChannels;
        UINT nFrames;
        DWORD dwReportedSamples; // halved for a mono input
        LONGLONG llDurationMs;
    };
    const Case cases[] = {
        {{kRate, 2, 16}, 2, 44100, 88200, 1000}, {{kRate, 2, 16}, 1, 44100, 44100, 1000},
        {{kRate, 6, 16}, 1, 44100, 44100, 1000}, {{kRate, 1, 16}, 2, 44100, 44100, 1000},
        {{kRate, 1, 16}, 1, 1001, 500, 22},      {{kRate, 1, 16}, 1, 44099, 22049, 999},
    };
    int iCase = 0;
    for (const Case &c : cases) {
        const std::string path = Path("progress" + std::to_string(iCase++) + ".wav");
        CConverter converter = NewWaveConverter(c.dwOutChannels, path);
        ASSERT_EQ(S_OK, Stream(converter, c.input, c.nFrames).hrConnect);
        // The queries come after EndWriting, so the counts and the input format must outlast the
        // writer.
        ASSERT_EQ(S_OK, converter.pControl->EndWriting());
        DWORD dwSamples = 0;
        ULONGLONG ullSamples = 0;
        LONGLONG llDuration = -1;
        DWORD dwRate = 0;
        BYTE bChannels = 0;
        BYTE bBits = 0;
        EXPECT_EQ(S_OK, converter.pControl->GetSamplesWritten(&dwSamples));
        EXPECT_EQ(S_OK, converter.pControl->GetSamplesWritten64(&ullSamples));
        EXPECT_EQ(S_OK, converter.pControl->GetDurationMs(&llDuration));
        EXPECT_EQ(S_OK, converter.pControl->GetInputFormat(&dwRate, &bChannels, &bBits));
        EXPECT_EQ(c.dwReportedSamples, dwSamples) << path;
        EXPECT_EQ(c.dwReportedSamples, ullSamples) << path;
        EXPECT_EQ(c.llDurationMs, llDuration) << path;
        EXPECT_EQ(c.input.nRate, dwRate) << path;
        EXPECT_EQ(c.input.nChannels, bChannels) << path;
        EXPECT_EQ(c.input.nBits, bBits) << path;
        // The file holds every frame, which shows that the halving touches only the reported
        // count.
        EXPECT_EQ(static_cast<int64_t>(c.nFrames), ReadWav(path).nFrames) << path;
    }
}

TEST_F(WritingTest, SinkFileAndOutputPathAreIndependent)
{
    const std::string sinkPath = Path("sink.wav");
    const std::string outPath = Path("out.wav");
    CConverter converter = NewWaveConverter(2, outPath);
    // The sink name is set after the output path, so it would win if the two shared one setting.
    // The audio must still go to outPath and leave nothing at sinkPath.
    ASSERT_EQ(S_OK, converter.pFileSink->SetFileName(Wide(sinkPath).c_str(), nullptr));
    ASSERT_EQ(S_OK, Stream(converter, {kRate, 2, 16}, 3000).hrConnect);
    ASSERT_EQ(S_OK, converter.pControl->EndWriting());
    EXPECT_TRUE(ReadFileBytes(sinkPath).empty());
    EXPECT_EQ(3000, ReadWav(outPath).nFrames);
}

TEST_F(WritingTest, TagSettingsReachTheTagStep)
{
    const std::string path = Path("tagged.wav");
    auto pScript = std::make_shared<TagScript>();
    // Puts a test double in place under the tag writer's class identifier. It records what it
    // receives in pScript, which the test shares, and it has to stay registered until EndWriting
    // has returned.
    CTagWriterRegistration registration(CLSID_TagWriter1002, pScript);
    ASSERT_EQ(S_OK, registration.Result());
    CComPtr<CPropertySource> pProperties(CPropertySource::Create({{0x10, {7}}, {0x11, {8, 9}}}));
    CConverter converter = NewWaveConverter(2, path);
    ASSERT_EQ(S_OK, converter.pControl->SetTagPropertySource(pProperties.Get()));
    ASSERT_EQ(S_OK, converter.pControl->SetTagParam(42));
    ASSERT_EQ(S_OK, Stream(converter, {kRate, 2, 16}, 2000).hrConnect);
    ASSERT_EQ(S_OK, converter.pControl->EndWriting());
    {
        // The double writes its records under the same lock, so they are read while holding it.
        std::lock_guard<std::mutex> lock(pScript->lock);
        // The braces make a vector with the single element 42, so the tag value must have been
        // passed exactly once.
        EXPECT_EQ(std::vector<LONG>{42}, pScript->tagValues);
        EXPECT_EQ(std::vector<std::u16string>{Wide(path)}, pScript->openedPaths);
        EXPECT_EQ((std::vector<DWORD>{0x10, 0x11}), pScript->propertyIds);
    }
    EXPECT_EQ(2000, ReadWav(path).nFrames);
}

} // namespace
