/*
 * Checks that tag values given to a CTagPropertySource come back through ITagProperties as VARIANT
 * arrays which the caller owns. Each test holds the created object in a CComPtr, fills it through
 * the class's own setters or through SetProperty, and reads it by id with GetProperty or by index
 * with GetAt. An array that was handed out has to have its variants cleared first and is then
 * released as task memory; TakeText does both for a single text, while the picture test does it by
 * hand because a picture has two values.
 */
#include "host/tags/tag_property_source.h"

#include <gtest/gtest.h>

#include <qrt/strings.h>

#include <qrt/com_ptr.h>

namespace {

// The single text value of a property array, which the caller frees as task memory.
std::string TakeText(DWORD cValues, VARIANT *pValues)
{
    EXPECT_EQ(cValues, 1u);
    EXPECT_EQ(pValues[0].vt, VT_BSTR);
    const std::string text = qrt::ToUtf8(qrt::View(pValues[0].bstrVal));
    // The variant owns its BSTR, so it is cleared while the array still exists; freeing the array
    // first would lose the pointer to the string. The text was copied out above.
    VariantClear(&pValues[0]);
    CoTaskMemFree(pValues);
    return text;
}

TEST(TagPropertySource, HandsOutEachPropertyAsTaskMemoryText)
{
    CComPtr<ITagProperties> pTags = CComPtr<ITagProperties>::Attach(CTagPropertySource::Create());
    // SetText belongs to the class and not to the interface, hence the downcast. The raw pointer
    // holds no reference and is valid as long as pTags is.
    auto *pSource = static_cast<CTagPropertySource *>(pTags.Get());
    // Five calls leave two properties: the second title replaces the first, and the empty text
    // removes the comment again.
    pSource->SetText(QTAG_TITLE, u"From the file");
    pSource->SetText(QTAG_ARTIST, u"Qu\u00e4rnel");
    pSource->SetText(QTAG_TITLE, u"Given on the command line");
    pSource->SetText(QTAG_COMMENT, u"dropped again");
    pSource->SetText(QTAG_COMMENT, u"");

    LONG lCount = 0;
    ASSERT_EQ(pTags->GetCount(&lCount), S_OK);
    ASSERT_EQ(lCount, 2);
    std::vector<std::pair<DWORD, std::string>> seen;
    for (LONG i = 0; i < lCount; ++i) {
        DWORD dwId = 0;
        DWORD cValues = 0;
        VARIANT *pValues = nullptr;
        ASSERT_EQ(pTags->GetAt(i, &dwId, &cValues, &pValues), S_OK);
        seen.emplace_back(dwId, TakeText(cValues, pValues));
    }
    // The artist is expected first although the title was set first, so the order of GetAt is not
    // the order of insertion.
    const std::vector<std::pair<DWORD, std::string>> expected = {{QTAG_ARTIST, "Qu\xC3\xA4rnel"},
                                                                 {QTAG_TITLE, "Given on the command line"}};
    EXPECT_EQ(seen, expected);

    DWORD cValues = 0;
    VARIANT *pValues = nullptr;
    ASSERT_EQ(pTags->GetProperty(QTAG_ARTIST, &cValues, &pValues), S_OK);
    EXPECT_EQ(TakeText(cValues, pValues), "Qu\xC3\xA4rnel");
    // A property that is not there is S_FALSE, not an error. TakeText has just freed the array
    // pValues still points to, so the null check below shows that GetProperty resets the pointer
    // itself.
    EXPECT_EQ(pTags->GetProperty(QTAG_GENRE, &cValues, &pValues), S_FALSE);
    EXPECT_EQ(pValues, nullptr);
    DWORD dwId = 0;
    // With two properties the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(pTags->GetAt(2, &dwId, &cValues, &pValues), E_INVALIDARG);
    EXPECT_EQ(pTags->GetAt(0, nullptr, &cValues, &pValues), E_POINTER);
}

TEST(TagPropertySource, IsAComObjectOfItsOwn)
{
    CComPtr<ITagProperties> pTags = CComPtr<ITagProperties>::Attach(CTagPropertySource::Create());
    CComPtr<IUnknown> pUnknown;
    ASSERT_EQ(pTags.QueryInto(IID_IUnknown, pUnknown), S_OK);
    CComPtr<ITagProperties> pAgain;
    // Going to IUnknown and back has to end at the same interface pointer.
    ASSERT_EQ(pUnknown.QueryInto(IID_ITagProperties, pAgain), S_OK);
    EXPECT_EQ(pAgain.Get(), pTags.Get());
    CComPtr<IUnknown> pNone;
    EXPECT_EQ(pTags.QueryInto(IID_IStream, pNone), E_NOINTERFACE);

    VARIANT value{};
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"set through the interface");
    EXPECT_EQ(pTags->SetProperty(QTAG_ALBUM, 1, &value), S_OK);
    VariantClear(&value);
    // Only the type is changed, as the string was cleared above. The refused call must leave the
    // earlier album text in place, which the last read confirms.
    value.vt = VT_I4;
    EXPECT_EQ(pTags->SetProperty(QTAG_ALBUM, 1, &value), DISP_E_TYPEMISMATCH);
    DWORD cValues = 0;
    VARIANT *pValues = nullptr;
    ASSERT_EQ(pTags->GetProperty(QTAG_ALBUM, &cValues, &pValues), S_OK);
    EXPECT_EQ(TakeText(cValues, pValues), "set through the interface");
}

} // namespace

namespace {

TEST(TagPropertySource, HandsOutThePictureAsMimeTypeAndBytes)
{
    CComPtr<ITagProperties> pTags = CComPtr<ITagProperties>::Attach(CTagPropertySource::Create());
    auto *pSource = static_cast<CTagPropertySource *>(pTags.Get());
    // The length is given because the NUL at index 4 would otherwise end the string after four of
    // its nine bytes.
    const std::string bytes("\x89PNG\0\r\n\x1a\xff", 9);
    pSource->SetPicture(u"image/png", bytes);

    DWORD cValues = 0;
    VARIANT *pValues = nullptr;
    ASSERT_EQ(pTags->GetProperty(QTAG_PICTURE, &cValues, &pValues), S_OK);
    ASSERT_EQ(cValues, 2u);
    EXPECT_EQ(pValues[0].vt, VT_BSTR);
    EXPECT_EQ(qrt::ToUtf8(qrt::View(pValues[0].bstrVal)), "image/png");
    EXPECT_EQ(pValues[1].vt, VT_BSTR);
    // The picture bytes travel in a BSTR by byte length. Nine bytes are not a whole number of
    // 16-bit characters, so a length counted in characters would lose the last one.
    ASSERT_EQ(SysStringByteLen(pValues[1].bstrVal), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(pValues[1].bstrVal), bytes.size()), bytes);

    // Written back through the interface, the same two values replace the picture.
    pSource->SetPicture(u"image/png", "");
    // The picture's bytes were emptied just before, so the length found below can only come from
    // this call. The test still owns the array and clears it afterwards.
    ASSERT_EQ(pTags->SetProperty(QTAG_PICTURE, cValues, pValues), S_OK);
    for (DWORD i = 0; i < cValues; ++i) {
        VariantClear(&pValues[i]);
    }
    CoTaskMemFree(pValues);
    LONG lCount = 0;
    ASSERT_EQ(pTags->GetCount(&lCount), S_OK);
    // The MIME type and the bytes are two values of one property, so the count is 1.
    EXPECT_EQ(lCount, 1);
    DWORD dwId = 0;
    ASSERT_EQ(pTags->GetAt(0, &dwId, &cValues, &pValues), S_OK);
    EXPECT_EQ(dwId, QTAG_PICTURE);
    EXPECT_EQ(SysStringByteLen(pValues[1].bstrVal), bytes.size());
    for (DWORD i = 0; i < cValues; ++i) {
        VariantClear(&pValues[i]);
    }
    CoTaskMemFree(pValues);
    VARIANT one{};
    one.vt = VT_BSTR;
    EXPECT_EQ(pTags->SetProperty(QTAG_PICTURE, 1, &one), E_INVALIDARG);
}

} // namespace
