// The written-sample counters of the encoder-component and host-encoder writers
// through the converter module: 24-bit samples do not divide the 4096-byte
// blocks, yet every whole sample handed over is counted once, as in the file.
#include <gtest/gtest.h>

#include <memory>

#include "tests/components/component_doubles.h"
#include "tests/components/expected_calls.h"
#include "tests/components/host_encoder_doubles.h"
#include "tests/support/graph_runner.h"
#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"
#include "tests/support/case_name.h"

namespace {

constexpr DWORD kHostFormat = QCONV_FORMAT_VALUE(0x7000, 3);
// Two seconds of 44100 Hz stereo 24-bit PCM: 129 blocks of 4096 bytes and 816 bytes pending at the end.
constexpr UINT kFrames = 88200;
constexpr UINT kBits = 24;
constexpr ULONGLONG kBlockBytes = 129 * 4096;
const PcmFormat kInput{44100, 2, kBits};

struct CountCase {
    const char *name;
    DWORD dwFormat;
    ULONGLONG nSamples; // after EndWriting
    LONGLONG llDurationMs;
};

class ComponentSampleCountTest : public QuarnelModuleTest, public ::testing::WithParamInterface<CountCase> {
protected:
    void SetUp() override
    {
        QuarnelModuleTest::SetUp();
        m_pDoubles = std::make_unique<CComponentDoubles>();
        ASSERT_TRUE(m_pDoubles->Registered());
    }
    void TearDown() override { m_pDoubles->RevokeAndVerify(); }

    std::unique_ptr<CComponentDoubles> m_pDoubles;
};

TEST_P(ComponentSampleCountTest, CountsEveryWholeSampleOfA24BitStream)
{
    const CountCase &c = GetParam();
    const std::vector<BYTE> pcm = MakePcm(kFrames, 2, kBits);
    const std::string path = Path("out.bin");
    CConverter converter = NewConverter();
    ASSERT_TRUE(converter.pControl);
    if (c.dwFormat == kHostFormat) {
        auto *pFactory = new CEncoderFactoryDouble(m_pDoubles->Journal(), {kHostFormat});
        ASSERT_EQ(S_OK, converter.pControl->SetHostEncoderFactory(pFactory->Unknown()));
        pFactory->Release();
    }
    ASSERT_EQ(S_OK, converter.Configure(c.dwFormat, 44100, 2, path));
    const StreamResult result =
        StreamThrough(converter.pFilter.Get(), converter.pInput.Get(), kInput, pcm, {7000, 3001});
    ASSERT_EQ(result.lEventCode, EC_COMPLETE);

    // While streaming, the whole blocks handed over, split samples included once complete.
    ULONGLONG ullSamples = 0;
    EXPECT_EQ(S_OK, converter.pControl->GetSamplesWritten64(&ullSamples));
    EXPECT_EQ(ullSamples, kBlockBytes / 3);

    EXPECT_EQ(S_OK, converter.pControl->EndWriting());
    EXPECT_EQ(converter.WriterStatus(), 0u);
    EXPECT_EQ(S_OK, converter.pControl->GetSamplesWritten64(&ullSamples));
    EXPECT_EQ(ullSamples, c.nSamples);
    DWORD dwSamples = 0;
    EXPECT_EQ(S_OK, converter.pControl->GetSamplesWritten(&dwSamples));
    EXPECT_EQ(dwSamples, c.nSamples);
    LONGLONG llDurationMs = 0;
    EXPECT_EQ(S_OK, converter.pControl->GetDurationMs(&llDurationMs));
    EXPECT_EQ(llDurationMs, c.llDurationMs);
}

INSTANTIATE_TEST_SUITE_P(Module, ComponentSampleCountTest,
                         ::testing::Values(CountCase{"Tamo", QCONV_FORMAT_VALUE(4, 16), 2 * kFrames, 2000},
                                           CountCase{"Mp4", QCONV_FORMAT_VALUE(0x1004, 2), 2 * kFrames, 2000},
                                           CountCase{"Vexa", QCONV_FORMAT_VALUE(1, 16), 2 * kFrames, 2000},
                                           // The host encoder's last partial block is handed over but not counted.
                                           CountCase{"HostEncoder", kHostFormat, kBlockBytes / 3,
                                                     kBlockBytes / 3 * 1000 / (2 * 44100)}),
                         CaseName<CountCase>);

} // namespace
