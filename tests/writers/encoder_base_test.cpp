// The writer base's shared parts: status mapping, the tag step's failures,
// the file identifier text and the path copy handed to components.
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include "tests/support/module_fixture.h"
#include "tests/support/sleep_recorder.h"
#include "tests/support/standalone_pin.h"
#include "tests/support/tag_doubles.h"
#include "writers/format_wav.h"

namespace {

struct StatusCase {
    const char *pszName;
    HRESULT hr;
    BYTE bStatus;
};

class ErrorStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ErrorStatus, MapsTheComponentFailureToTheWriterStatus)
{
    const StatusCase &c = GetParam();
    // Created before the first SetErrorStatus, so that a hold requested without a context would be
    // noticed too.
    const CSleepRecorder sleeps;
    CStandalonePin harness;
    CFormatWAV writer;
    writer.SetErrorStatus(c.hr);
    EXPECT_EQ(0, harness.Pin().WriterStatus()); // no context attached yet: nothing happens
    EXPECT_TRUE(sleeps.Requests().empty());
    // From here on the writer has a pin to report to, and the same call now has an effect.
    ASSERT_EQ(S_OK, writer.SetContext(&harness.Pin()));
    writer.SetErrorStatus(c.hr);
    EXPECT_EQ(c.bStatus, harness.Pin().WriterStatus());
    // Then the thread is held for a second.
    EXPECT_EQ(sleeps.Requests(), std::vector<DWORD>{1000});
}

// OtherFacility has 0x0902 in its low word but facility 7, and still has to give 3, so the
// facility counts as well as the low word.
INSTANTIATE_TEST_SUITE_P(Codes, ErrorStatus,
                         ::testing::Values(StatusCase{"Component902", QCOMP_E_COMPONENT_STATUS1, 1},
                                           StatusCase{"Component903", QCOMP_E_COMPONENT_STATUS2, 2},
                                           StatusCase{"AccessDenied", E_ACCESSDENIED, 3},
                                           StatusCase{"OtherFacility", QRT_HR(0x80070902), 3}),
                         CaseName());

TEST(EncoderBase, SetContextRefusesNull)
{
    CFormatWAV writer;
    EXPECT_EQ(E_POINTER, writer.SetContext(nullptr));
    // The refused call must also leave the member as it was.
    EXPECT_EQ(nullptr, writer.m_pContext);
}

// The writer has no context throughout, so the null-data calls meet both errors at once. E_POINTER
// there shows that the data pointer is checked before the context.
TEST(EncoderBase, FeedingWithoutContextOrDataFails)
{
    CFormatWAV writer;
    BYTE ab[4] = {};
    UINT cbUsed = 0;
    UINT cBlocks = 0;
    EXPECT_EQ(E_FAIL, writer.FillBlock(4, ab, &cbUsed, &cBlocks));
    EXPECT_EQ(E_POINTER, writer.FillBlock(4, nullptr, &cbUsed, &cBlocks));
    EXPECT_EQ(E_FAIL, writer.WriteWholeBlock(0, ab, 0));
    EXPECT_EQ(E_POINTER, writer.WriteWholeBlock(0, nullptr, 0));
    // A length of zero is no excuse either: the missing context is still reported.
    EXPECT_EQ(E_FAIL, writer.KeepRemainder(ab, 0, 0));
    EXPECT_EQ(E_POINTER, writer.KeepRemainder(nullptr, 0, 0));
    EXPECT_EQ(E_FAIL, writer.FeedPiece(ab, 4));
    EXPECT_EQ(E_POINTER, writer.FeedPiece(nullptr, 4));
}

TEST(EncoderBase, TagStepFailsWithoutSourceOrPathOrTagClass)
{
    CTestEnvironment env;
    CFormatWAV writer;
    CComPtr<CPropertySource> pSource(CPropertySource::Create({{0x1000, {1}}}));
    BSTR bstrPath = SysAllocString(Wide(env.Path("t.wav")).c_str());
    // The null source and the null path are tried one at a time, with the other argument valid, so
    // each check is seen alone.
    EXPECT_EQ(E_POINTER, writer.WriteTags(-1, nullptr, 0x1002, bstrPath));
    EXPECT_EQ(E_POINTER, writer.WriteTags(-1, pSource.Get(), 0x1002, nullptr));
    void *pv = nullptr;
    // Creating a class that does not exist yields the failure code to compare with. WriteTags must
    // return the same one for 0x1234, a format code without a tag class.
    const HRESULT hrNoClass = CoCreateInstance(GUID_NULL, nullptr, CLSCTX_ALL, IID_ITagFile, &pv);
    ASSERT_TRUE(FAILED(hrNoClass));
    EXPECT_EQ(hrNoClass, writer.WriteTags(-1, pSource.Get(), 0x1234, bstrPath));
    SysFreeString(bstrPath);
}

TEST(EncoderBase, FileIdentifierTextAndBytes)
{
    BYTE abId[QCOMP_FILE_ID_BYTES];
    for (UINT i = 0; i < QCOMP_FILE_ID_BYTES; ++i) {
        // The largest product is 19 * 13 = 247, so no value is cut off by the cast.
        abId[i] = static_cast<BYTE>(i * 13);
    }
    // These three bytes pin down the digits: a leading zero is kept, letters are upper case, and
    // the high half comes first.
    abId[0] = 0x00;
    abId[1] = 0xAB;
    abId[2] = 0x0F;
    char szText[2 * QCOMP_FILE_ID_BYTES + 1];
    // Filled with a visible character, so a length of 40 proves that the terminator was written.
    std::memset(szText, 'x', sizeof(szText));
    CEncoderBase::FileIdBytesToText(abId, szText);
    EXPECT_EQ(40u, std::strlen(szText));
    EXPECT_EQ(0, std::strncmp(szText, "00AB0F", 6));
    BYTE abBack[QCOMP_FILE_ID_BYTES] = {};
    CEncoderBase::FileIdTextToBytes(szText, abBack);
    EXPECT_EQ(0, std::memcmp(abId, abBack, sizeof(abId)));
}

TEST(EncoderBase, PathCopyKeepsTheByteLength)
{
    // Taken before the first allocation, so that equal counts at the end show that the strings
    // made here were freed.
    const long cBlocks = QrtTaskMemBlocksOutstanding();
    BSTR bstrPath = SysAllocString(u"/some/path.wav");
    BSTR bstrCopy = nullptr;
    ASSERT_EQ(S_OK, CEncoderBase::CopyPath(bstrPath, &bstrCopy));
    ASSERT_NE(nullptr, bstrCopy);
    EXPECT_NE(bstrPath, bstrCopy);
    // The byte length is stored with a BSTR and is compared separately, since the text comparison
    // below stops at the first terminator.
    EXPECT_EQ(SysStringByteLen(bstrPath), SysStringByteLen(bstrCopy));
    EXPECT_EQ(std::u16string(bstrPath), std::u16string(bstrCopy));
    SysFreeString(bstrCopy);
    SysFreeString(bstrPath);
    // bstrCopy still holds the address of the freed string, so finding null afterwards shows that
    // CopyPath sets the output for a null path as well.
    EXPECT_EQ(S_OK, CEncoderBase::CopyPath(nullptr, &bstrCopy));
    EXPECT_EQ(nullptr, bstrCopy);
    EXPECT_EQ(cBlocks, QrtTaskMemBlocksOutstanding());
}

TEST(EncoderBase, FreePropertyValuesClearsAndZeroes)
{
    const long cBlocks = QrtTaskMemBlocksOutstanding();
    DWORD cValues = 2;
    // The array comes from the task allocator because FreePropertyValues releases the array along
    // with the values in it.
    auto *pValues = static_cast<VARIANT *>(CoTaskMemAlloc(2 * sizeof(VARIANT)));
    VariantInit(&pValues[0]);
    pValues[0].vt = VT_BSTR;
    pValues[0].bstrVal = SysAllocString(u"title");
    // Left empty on purpose of the count: clearing has to cope with a value that owns nothing next
    // to one that owns a string.
    VariantInit(&pValues[1]);
    // Takes both variables by address, so that the caller is left with a zero count and a null
    // pointer and cannot free the array twice.
    CEncoderBase::FreePropertyValues(&cValues, &pValues);
    EXPECT_EQ(0u, cValues);
    EXPECT_EQ(nullptr, pValues);
    EXPECT_EQ(cBlocks, QrtTaskMemBlocksOutstanding());
}

} // namespace
