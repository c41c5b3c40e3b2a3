// The tag step before the WAVE file is opened: the tag component receives the
// host's properties, and the skeleton it leaves is finished by the header rewrite.
#include "tests/support/case_name.h"
#include "tests/module_pin/module_pin_fixture.h"
#include "tests/support/tag_doubles.h"

namespace {

// Runs whole conversions with a test double registered as the tag component and checks both what
// it was given and what became of its skeleton. The test and the registration share m_pScript: a
// test puts the skeleton there before Convert, and afterwards reads the recorded calls from it.
// The samples follow the skeleton, and EndWriting then fits the format chunk to the output. A
// chunk that has to grow takes its room from JUNK, so the samples need not move.
class WaveTagStep : public ModulePinTest {
protected:
    // The members, and with them the registration, are built before SetUp runs. A failed
    // registration is fatal here, so the test body does not start without the double.
    void SetUp() override
    {
        ModulePinTest::SetUp();
        ASSERT_EQ(S_OK, m_registration.Result());
    }

    // A converter with the property source and tag value set, streamed and ended.
    HRESULT Convert(WORD nBits, const std::vector<BYTE> &stream, DWORD *pdwStatus)
    {
        const CConverter converter = WaveConverter(44100, 2, m_path);
        // The source and the tag value have to be set before the stream, because the tag step
        // comes before the WAVE file is opened.
        EXPECT_EQ(S_OK, converter.pControl->SetTagPropertySource(m_pSource.Get()));
        EXPECT_EQ(S_OK, converter.pControl->SetTagParam(7));
        ExpectStreamed(Stream(converter, {44100, 2, nBits}, stream, {1200, 4096}));
        // The result is kept so that the status can be read after the end of writing but before
        // the local converter is destroyed.
        const HRESULT hr = converter.pControl->EndWriting();
        *pdwStatus = converter.WriterStatus();
        return hr;
    }

    // Declared before the registration, which takes it in its initializer; members are initialized
    // in the order of declaration.
    std::shared_ptr<TagScript> m_pScript = std::make_shared<TagScript>();
    CTagWriterRegistration m_registration{CLSID_TagWriter1002, m_pScript};
    // Only 0x1000 and 0x1003 are expected to reach the tag component. 0x1001 has no data, and
    // 0x2100 and 0x2102 are left out although they have some.
    CComPtr<CPropertySource> m_pSource{
        CPropertySource::Create({{0x1000, {1, 2}}, {0x2100, {3}}, {0x1001, {}}, {0x2102, {4, 5}}, {0x1003, {6}}})};
    std::string m_path = Path("tagged.wav");
};

TEST_F(WaveTagStep, CopiesPropertiesAndFinishesTheGrownSkeleton)
{
    // Here LIST starts at 36, JUNK at 54 and the samples at 134. 24-bit output needs a format
    // chunk of 40 bytes instead of 16, which moves LIST to 60 and JUNK to 78 and cuts JUNK from 64
    // to 40 bytes, so the samples still start at 134.
    m_pScript->skeleton = BuildWaveSkeleton(16, 10, 64);
    const size_t cbSkeleton = m_pScript->skeleton.size();
    // The count taken before and after the conversion shows whether a task memory block used for
    // the properties was left unfreed.
    const long cBlocksBefore = QrtTaskMemBlocksOutstanding();
    const std::vector<BYTE> stream = MakePcm(3000, 2, 24);
    DWORD dwStatus = 0xFF;
    ASSERT_EQ(S_OK, Convert(24, stream, &dwStatus));
    EXPECT_EQ(QCONV_STATUS_OK, dwStatus);
    EXPECT_EQ(cBlocksBefore, QrtTaskMemBlocksOutstanding());

    EXPECT_EQ(std::vector<LONG>{7}, m_pScript->tagValues);
    EXPECT_EQ(std::vector<DWORD>{QCOMP_TAG_OPEN_WRITE}, m_pScript->openModes);
    EXPECT_EQ(std::vector<std::u16string>{Wide(m_path)}, m_pScript->openedPaths);
    EXPECT_EQ((std::vector<DWORD>{0x1000, 0x1003}), m_pScript->propertyIds);
    EXPECT_EQ(1, m_pSource->Closes());

    const std::vector<BYTE> file = ReadFileBytes(m_path);
    ASSERT_EQ(cbSkeleton + stream.size(), file.size());
    EXPECT_EQ(file.size() - 8, LittleEndian32(file, 4));
    EXPECT_EQ(40u, LittleEndian32(file, 16));
    EXPECT_EQ("LIST", FourCC(file, 60));
    EXPECT_EQ(10u, LittleEndian32(file, 64));
    EXPECT_EQ("JUNK", FourCC(file, 78));
    EXPECT_EQ(40u, LittleEndian32(file, 82));
    EXPECT_EQ("data", FourCC(file, cbSkeleton - 8));
    EXPECT_EQ(stream.size(), LittleEndian32(file, cbSkeleton - 4));
    EXPECT_EQ(PcmSamples(stream, 24), ReadWav(m_path).samples);
}

// 16-bit stereo needs only the 16-byte format chunk, so LIST stays at 36, JUNK at 54, and JUNK
// keeps its 64 bytes.
TEST_F(WaveTagStep, KeepsASkeletonFormatChunkThatFits)
{
    m_pScript->skeleton = BuildWaveSkeleton(16, 10, 64);
    const std::vector<BYTE> stream = MakePcm(3000, 2, 16);
    DWORD dwStatus = 0xFF;
    ASSERT_EQ(S_OK, Convert(16, stream, &dwStatus));
    const std::vector<BYTE> file = ReadFileBytes(m_path);
    EXPECT_EQ("LIST", FourCC(file, 36));
    EXPECT_EQ("JUNK", FourCC(file, 54));
    EXPECT_EQ(64u, LittleEndian32(file, 58));
    EXPECT_EQ(PcmSamples(stream, 16), ReadWav(m_path).samples);
}

struct BadSkeletonCase {
    const char *pszName;
    std::vector<BYTE> skeleton;
    WORD nBits;
};

class WaveBadSkeleton : public WaveTagStep, public ::testing::WithParamInterface<BadSkeletonCase> {};

// A header that cannot be fitted shows only in the result of EndWriting and the writer status. The
// stream itself still succeeds, and its bytes stay in the file behind the skeleton.
TEST_P(WaveBadSkeleton, FailsAtTheEndAndKeepsTheSamples)
{
    const BadSkeletonCase &c = GetParam();
    m_pScript->skeleton = c.skeleton;
    const std::vector<BYTE> stream = MakePcm(2000, 2, c.nBits);
    DWORD dwStatus = 0;
    EXPECT_EQ(E_FAIL, Convert(c.nBits, stream, &dwStatus));
    EXPECT_EQ(QCONV_STATUS_FAILED, dwStatus);
    const std::vector<BYTE> file = ReadFileBytes(m_path);
    // The size has to match before the tail is compared, since the iterator below counts back from
    // the end by the stream's length.
    ASSERT_EQ(c.skeleton.size() + stream.size(), file.size());
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), file.end() - static_cast<long>(stream.size())));
}

std::vector<BYTE> SkeletonWithoutJunk()
{
    // The chunk after a 16-byte format chunk starts at 12 + 8 + 16 = 36. Overwriting its name
    // leaves 32 bytes that would be enough for the growth of 24, but no longer under the name
    // JUNK.
    std::vector<BYTE> skeleton = BuildWaveSkeleton(16, -1, 32);
    std::copy_n("abcd", 4, skeleton.begin() + 36);
    return skeleton;
}

// The cases are a format chunk that would go from 40 to 16 bytes, a growth of 24 without JUNK, and
// a growth of 24 with only 16 bytes of JUNK.
INSTANTIATE_TEST_SUITE_P(Skeletons, WaveBadSkeleton,
                         ::testing::Values(BadSkeletonCase{"FormatWouldShrink", BuildWaveSkeleton(40, 4, 32), 16},
                                           BadSkeletonCase{"NoJunkForTheGrowth", SkeletonWithoutJunk(), 24},
                                           BadSkeletonCase{"JunkTooSmall", BuildWaveSkeleton(16, 4, 16), 24}),
                         CaseName());

// The double is registered here too; it is the missing property source that skips the tag step,
// and the file gets a plain header.
TEST_F(WaveTagStep, WithoutPropertySourceTheTagComponentIsNotUsed)
{
    const CConverter converter = WaveConverter(44100, 2, m_path);
    const std::vector<BYTE> stream = MakePcm(500, 2, 16);
    ExpectStreamed(Stream(converter, {44100, 2, 16}, stream, {2000}));
    ASSERT_EQ(S_OK, converter.pControl->EndWriting());
    EXPECT_TRUE(m_pScript->openedPaths.empty());
    EXPECT_EQ(PcmSamples(stream, 16), ReadWav(m_path).samples);
}

} // namespace
