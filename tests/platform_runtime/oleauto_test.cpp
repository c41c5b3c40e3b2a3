// GUID text, BSTR lengths, VARIANT copying and clearing, task memory and
// UTF conversion.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <qrt/com.h>
#include <qrt/strings.h>
#include <qrt/win32.h>

namespace {

// Checks the runtime's basic data types: GUID text, BSTRs, VARIANTs, task memory and UTF
// conversion. The tests share no fixture and can run in any order. Several of them read the count
// of outstanding task memory blocks first and compare it at the end, so a block that is counted
// but not given back fails the test. CCounted does the same for object references held by
// VARIANTs. The sample GUID runs through all sixteen hex digits up and then down, so swapped bytes
// would show in its text.
QRT_DEFINE_GUID(kSampleGuid, 0x01234567, 0x89AB, 0xCDEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10);

TEST(GuidText, RoundTripsThroughTheBracedForm)
{
    struct Case {
        GUID guid;
        std::u16string text;
    };
    // The first three fields print as numbers and the last eight bytes in order, so 0xFE, 0xDC
    // becomes FEDC.
    const Case cases[] = {
        {kSampleGuid, u"{01234567-89AB-CDEF-FEDC-BA9876543210}"},
        {IID_IUnknown, u"{00000000-0000-0000-C000-000000000046}"},
        {IID_IDispatch, u"{00020400-0000-0000-C000-000000000046}"},
    };
    for (const Case &c : cases) {
        OLECHAR text[CHARS_IN_GUID];
        // The count returned includes the terminator: 32 digits, 4 hyphens and 2 braces make 38,
        // plus one is 39.
        ASSERT_EQ(StringFromGUID2(c.guid, text, CHARS_IN_GUID), CHARS_IN_GUID);
        EXPECT_EQ(std::u16string(text), c.text);
        CLSID parsed{};
        ASSERT_EQ(CLSIDFromString(text, &parsed), S_OK);
        EXPECT_EQ(parsed, c.guid);
    }
    // Output is in upper case, but parsing takes either case.
    CLSID lower{};
    EXPECT_EQ(CLSIDFromString(u"{01234567-89ab-cdef-fedc-ba9876543210}", &lower), S_OK);
    EXPECT_EQ(lower, kSampleGuid);
}

TEST(GuidText, RefusesMalformedTextAndShortBuffers)
{
    // In turn: no braces, a digit short, a digit too many, misplaced hyphens, a digit that is not
    // hex, no closing brace, and empty. The fourth has the right length and the right number of
    // digits and hyphens, so only a check of positions refuses it.
    const char16_t *bad[] = {
        u"01234567-89AB-CDEF-FEDC-BA9876543210",
        u"{01234567-89AB-CDEF-FEDC-BA987654321}",
        u"{01234567-89AB-CDEF-FEDC-BA98765432100}",
        u"{0123456789AB-CDEF-FEDC-BA9876543210-}",
        u"{01234567-89AB-CDEF-FEDC-BA987654321G}",
        u"{01234567-89AB-CDEF-FEDC-BA9876543210",
        u"",
    };
    for (const char16_t *text : bad) {
        // Starts as a real GUID, so finding GUID_NULL shows that a failed parse clears the result.
        CLSID parsed = kSampleGuid;
        EXPECT_EQ(CLSIDFromString(text, &parsed), CO_E_CLASSSTRING) << qrt::ToUtf8(text);
        EXPECT_EQ(parsed, GUID_NULL);
    }
    // Room for the 38 characters but not for the terminator. That counts as too short, and the
    // result is 0.
    OLECHAR small[CHARS_IN_GUID - 1];
    EXPECT_EQ(StringFromGUID2(kSampleGuid, small, CHARS_IN_GUID - 1), 0);
}

TEST(Bstr, LengthsCountUtf16UnitsAndBytes)
{
    struct Case {
        std::u16string text;
        UINT cch;
    };
    // Lengths are in UTF-16 units, not characters. The note sign takes a surrogate pair, so it
    // gives 2 + 5 = 7 units and 14 bytes.
    const Case cases[] = {
        {u"", 0}, {u"abc", 3}, {u"Grüße", 5}, {u"日本語のファイル", 8}, {u"\U0001F3B5 song", 7},
    };
    const long before = QrtTaskMemBlocksOutstanding();
    for (const Case &c : cases) {
        BSTR bstr = SysAllocString(c.text.c_str());
        ASSERT_NE(bstr, nullptr);
        EXPECT_EQ(SysStringLen(bstr), c.cch);
        EXPECT_EQ(SysStringByteLen(bstr), c.cch * 2);
        EXPECT_EQ(std::u16string(bstr), c.text);
        // The byte length sits in the four bytes just before the text and leaves out the
        // terminator.
        uint32_t prefix = 0;
        std::memcpy(&prefix, reinterpret_cast<const BYTE *>(bstr) - 4, 4);
        EXPECT_EQ(prefix, c.cch * 2);
        SysFreeString(bstr);
    }
    EXPECT_EQ(QrtTaskMemBlocksOutstanding(), before);
}

// Five bytes hold two whole UTF-16 units, so the unit length rounds down to 2 while the byte
// length stays 5. Two zero bytes follow the data even at an odd offset.
TEST(Bstr, ByteLengthKeepsOddCountsAndEndsWithZeros)
{
    BSTR bstr = SysAllocStringByteLen("abcde", 5);
    ASSERT_NE(bstr, nullptr);
    EXPECT_EQ(SysStringByteLen(bstr), 5u);
    EXPECT_EQ(SysStringLen(bstr), 2u);
    const auto *bytes = reinterpret_cast<const BYTE *>(bstr);
    EXPECT_EQ(std::memcmp(bytes, "abcde", 5), 0);
    EXPECT_EQ(bytes[5], 0);
    EXPECT_EQ(bytes[6], 0);
    SysFreeString(bstr);

    // Takes exactly four units from a longer source and adds its own terminator.
    BSTR sized = SysAllocStringLen(u"truncated", 4);
    EXPECT_EQ(std::u16string(sized), u"trun");
    SysFreeString(sized);
    // A null source gives a null BSTR, and a null BSTR has length zero.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
}

// Counts references, to see VARIANTs add and drop theirs.
class CCounted final : public IUnknown {
public:
    // Refuses each interface, so a copied VARIANT can only hold the pointer it was given.
    STDMETHODIMP QueryInterface(REFIID, void **ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    // Does not delete at zero, because the test keeps the object on the stack.
    STDMETHODIMP_(ULONG) Release() override { return --m_cRef; }
    ULONG Count() const { return m_cRef; }

private:
    // Starts at one for the test itself, so a balanced run ends at one and not at zero.
    std::atomic<ULONG> m_cRef{1};
};

// The reference count goes 1, then 2 for unk, 3 for its copy in dst, and back to 2 and 1 as each
// is cleared.
TEST(Variant, CopyDuplicatesOwnedValuesAndClearFreesThem)
{
    const long before = QrtTaskMemBlocksOutstanding();
    CCounted counted;
    VARIANT src;
    VariantInit(&src);
    EXPECT_EQ(src.vt, VT_EMPTY);
    src.vt = VT_BSTR;
    // An odd byte count shows that the copy goes by bytes. Going by units would keep 3 / 2 = 1
    // unit and lose the last byte.
    src.bstrVal = SysAllocStringByteLen("\x01\x02\x03", 3);
    VARIANT dst;
    VariantInit(&dst);
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    EXPECT_NE(dst.bstrVal, src.bstrVal);
    EXPECT_EQ(SysStringByteLen(dst.bstrVal), 3u);

    VARIANT unk;
    VariantInit(&unk);
    unk.vt = VT_UNKNOWN;
    unk.punkVal = &counted;
    // unk owns a reference of its own, which VariantClear gives back later.
    counted.AddRef();
    ASSERT_EQ(VariantCopy(&dst, &unk), S_OK); // clears the BSTR copy first
    EXPECT_EQ(counted.Count(), 3u);
    EXPECT_EQ(VariantClear(&dst), S_OK);
    EXPECT_EQ(VariantClear(&unk), S_OK);
    EXPECT_EQ(counted.Count(), 1u);
    EXPECT_EQ(VariantClear(&src), S_OK);
    EXPECT_EQ(src.vt, VT_EMPTY);
    EXPECT_EQ(QrtTaskMemBlocksOutstanding(), before);
}

TEST(Variant, ScalarsCopyAsTheyAreAndUnknownTypesAreRefused)
{
    struct Case {
        VARTYPE vt;
        LONGLONG bits;
    };
    const Case cases[] = {{VT_I4, -7},  {VT_UI4, 0xFFFFFFFF},        {VT_I8, INT64_MIN},
                          {VT_UI8, -1}, {VT_R8, 0x400921FB54442D18}, {VT_BOOL, VARIANT_TRUE}};
    for (const Case &c : cases) {
        VARIANT src;
        VariantInit(&src);
        src.vt = c.vt;
        // Written and compared as all 64 bits whatever the type, so even the upper half of a VT_I4
        // must come through the copy.
        src.llVal = c.bits;
        VARIANT dst;
        VariantInit(&dst);
        ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
        EXPECT_EQ(dst.vt, c.vt);
        EXPECT_EQ(dst.llVal, c.bits);
    }
    VARIANT odd;
    VariantInit(&odd);
    odd.vt = 0x2000 | VT_I4; // an array, which this runtime does not hold
    VARIANT dst;
    VariantInit(&dst);
    // Neither call treats a type it does not know as a plain scalar.
    EXPECT_EQ(VariantCopy(&dst, &odd), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
}

TEST(TaskMemory, CountsLiveBlocksAndKeepsContentOnRealloc)
{
    const long before = QrtTaskMemBlocksOutstanding();
    auto *block = static_cast<char *>(CoTaskMemAlloc(4));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "abcd", 4);
    EXPECT_EQ(QrtTaskMemBlocksOutstanding(), before + 1);
    // Growing from 4 bytes to 1 MiB may move the block, so only the returned pointer counts from
    // here. It is still one block in the count.
    block = static_cast<char *>(CoTaskMemRealloc(block, 1 << 20));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);
    EXPECT_EQ(QrtTaskMemBlocksOutstanding(), before + 1);
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);
    EXPECT_EQ(QrtTaskMemBlocksOutstanding(), before);
    // A block of size zero is a real one with its own address. Reallocating it to zero frees it
    // and returns null, so it must not be freed again.
    void *empty = CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(CoTaskMemRealloc(empty, 0), nullptr);
    EXPECT_EQ(QrtTaskMemBlocksOutstanding(), before);
}

// Blocks allocated on some threads and freed on others still add up.
TEST(TaskMemory, CountsBlocksFreedOnOtherThreads)
{
    constexpr int kThreads = 8;
    constexpr int kBlocksEach = 1000;
    const long before = QrtTaskMemBlocksOutstanding();
    // Sized before the threads start, so each thread touches only its own inner vector and no lock
    // is needed.
    std::vector<std::vector<void *>> blocks(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&blocks, i] {
            for (int n = 0; n < kBlocksEach; ++n) {
                blocks[static_cast<size_t>(i)].push_back(CoTaskMemAlloc(16));
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    // Read after the joins, when 8 * 1000 = 8000 blocks are live.
    EXPECT_EQ(QrtTaskMemBlocksOutstanding(), before + kThreads * kBlocksEach);
    threads.clear();
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&blocks, i] {
            // Thread i frees the blocks of list i + 1, and the last thread wraps round to list 0,
            // so each list is freed exactly once.
            for (void *pv : blocks[static_cast<size_t>((i + 1) % kThreads)]) {
                CoTaskMemFree(pv);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(QrtTaskMemBlocksOutstanding(), before);
}

// EXPECT_DEATH runs the statement in a child process, so the abort does not end the test program.
// GoogleTest runs suites whose names end in DeathTest ahead of the others.
TEST(TaskMemoryDeathTest, FreeingABlockTwiceAborts)
{
    EXPECT_DEATH(
        {
            void *block = CoTaskMemAlloc(8);
            CoTaskMemFree(block);
            CoTaskMemFree(block);
        },
        "");
}

TEST(Utf, ConvertsBothWaysAndRefusesInvalidText)
{
    const std::u16string wide = u"Grüße \U0001F3B5";
    char utf8[64];
    size_t cbNeeded = 0;
    ASSERT_TRUE(QrtWideToUtf8(wide.c_str(), utf8, sizeof(utf8), &cbNeeded));
    // The literal is split because the "e" would otherwise be read as another hex digit of \x9F.
    EXPECT_STREQ(utf8, "Gr\xC3\xBC\xC3\x9F"
                       "e \xF0\x9F\x8E\xB5");
    // Sizes include the terminator: 12 bytes of UTF-8 give 13, and on the way back 8 units give 9.
    EXPECT_EQ(cbNeeded, std::strlen(utf8) + 1);
    WCHAR back[64];
    size_t cchNeeded = 0;
    ASSERT_TRUE(QrtUtf8ToWide(utf8, back, 64, &cchNeeded));
    EXPECT_EQ(std::u16string(back), wide);
    EXPECT_EQ(cchNeeded, wide.size() + 1);

    char tiny[4];
    // Even when the buffer is too small the full size is reported, so a caller can allocate that
    // much and try again.
    EXPECT_FALSE(QrtWideToUtf8(wide.c_str(), tiny, sizeof(tiny), &cbNeeded));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(cbNeeded, std::strlen(utf8) + 1);

    // A high surrogate followed by a plain letter, and a low one with nothing before it.
    const char16_t unpairedHigh[] = {u'a', 0xD83C, u'b', 0};
    const char16_t unpairedLow[] = {0xDF75, 0};
    for (const char16_t *text : {unpairedHigh, unpairedLow}) {
        EXPECT_FALSE(QrtWideToUtf8(text, utf8, sizeof(utf8), nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    }
    // In turn: an overlong form of "/", an encoded surrogate, a code point above U+10FFFF, and a
    // sequence cut off before its last byte.
    for (const char *text : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "abc\xE2\x82"}) {
        EXPECT_FALSE(QrtUtf8ToWide(text, back, 64, nullptr)) << text;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    }
    EXPECT_EQ(lstrlenW(u"\U0001F3B5"), 2);
}

} // namespace
