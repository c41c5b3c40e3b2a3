// EndWriting while the upstream thread is still delivering: the writer is
// finished and destroyed between two samples, never during one.
#include <qds/errors.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/graph_runner.h"
#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"

namespace {

class EndWritingTest : public QuarnelModuleTest {};

// Returns once the writer has written something (or after a bounded wait).
void WaitUntilWriting(IQuarnelConv10 *pControl)
{
    ULONGLONG ullSamples = 0;
    // The number of rounds is limited so that a writer that never starts cannot hang the test; the
    // caller is not told which of the two ended the wait.
    for (int i = 0; i < 10000 && ullSamples == 0; ++i) {
        std::this_thread::yield();
        pControl->GetSamplesWritten64(&ullSamples);
    }
}

TEST_F(EndWritingTest, EndingDuringDeliveryKeepsAWholePrefixOfTheStream)
{
    // About 45 seconds of audio at 44100 Hz, long enough that delivery is likely to be still under
    // way when EndWriting is called.
    constexpr UINT kFrames = 2000000;
    const PcmFormat format{44100, 2, 16};
    const std::string path = Path("ended.wav");
    CConverter converter = NewConverter();
    ASSERT_EQ(S_OK, converter.Configure(QCONV_FORMAT_WAVE, 44100, 2, path));
    const std::vector<BYTE> pcm = MakePcm(kFrames, format.nChannels, format.nBits);

    CComPtr<CTestSource> pSource(CTestSource::Create(format));
    pSource->SetStream(pcm, {1000, 4096, 700});
    CTestGraph graph;
    ASSERT_EQ(S_OK, graph.Add(pSource.Get(), u"Source"));
    ASSERT_EQ(S_OK, graph.Add(converter.pFilter.Get(), u"Converter"));
    ASSERT_EQ(S_OK, graph.Connect(pSource->OutputPin(), converter.pInput.Get()));
    ASSERT_EQ(S_OK, graph.Run());
    pSource->StartDelivery();
    WaitUntilWriting(converter.pControl.Get());
    // The result is only stored here and checked after delivery has ended and the graph has
    // stopped, so no check comes between this call and the shutdown.
    const HRESULT hrEnd = converter.pControl->EndWriting();
    pSource->WaitDelivered();
    graph.Stop();

    EXPECT_EQ(S_OK, hrEnd);
    // The first call has already removed the writer, so a second one fails just as it does on a
    // converter that never had one.
    EXPECT_EQ(E_FAIL, converter.pControl->EndWriting());
    EXPECT_EQ(QCONV_STATUS_OK, converter.WriterStatus());
    const WavContents wav = ReadWav(path);
    ASSERT_TRUE(wav.bOpened);
    // This must be fatal: std::equal below takes no end for the sent samples and would read past
    // them if the file held more frames.
    ASSERT_LE(wav.nFrames, static_cast<int64_t>(kFrames));
    const std::vector<int32_t> sent = PcmSamples(pcm, format.nBits);
    // How many frames were written depends on timing, so only the content is compared: whatever
    // reached the file must equal the beginning of what was sent.
    EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.end(), sent.begin()));
}

} // namespace
