// The braced registry text form of a GUID, in both directions.
#include <qrt/com.h>

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Positions of the 32 hex digits in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
constexpr int kDigitPos[32] = {1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13, 15, 16, 17, 18,
                               20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};

// The GUID's 16 bytes in text order: Data1..Data3 most significant byte first, then Data4.
void GuidToTextBytes(REFGUID g, uint8_t bytes[16])
{
    // Shifting gives the same order on any host: Data1 0x12345678 becomes 12, 34, 56, 78.
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(g.Data1 >> (24 - 8 * i));
    }
    bytes[4] = static_cast<uint8_t>(g.Data2 >> 8);
    bytes[5] = static_cast<uint8_t>(g.Data2);
    bytes[6] = static_cast<uint8_t>(g.Data3 >> 8);
    bytes[7] = static_cast<uint8_t>(g.Data3);
    std::memcpy(bytes + 8, g.Data4, 8);
}

// The exact inverse of GuidToTextBytes; the two must change together.
GUID GuidFromTextBytes(const uint8_t bytes[16])
{
    GUID g{};
    for (int i = 0; i < 4; ++i) {
        g.Data1 = (g.Data1 << 8) | bytes[i];
    }
    g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(g.Data4, bytes + 8, 8);
    return g;
}

// Accepts both cases, although StringFromGUID2 writes upper case only. -1 marks anything else.
int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    return -1;
}

bool HasBracesAndDashes(LPCOLESTR s)
{
    // Looks for an early terminator first, so the fixed positions below are never read beyond the
    // end of a short string.
    for (int i = 0; i < CHARS_IN_GUID - 1; ++i) {
        if (s[i] == 0) {
            return false;
        }
    }
    // The zero at index 38 rules out text after the closing brace.
    return s[0] == u'{' && s[9] == u'-' && s[14] == u'-' && s[19] == u'-' && s[24] == u'-' && s[37] == u'}' &&
           s[38] == 0;
}

} // namespace

extern "C" {

// Returns the character count with the terminator, or 0 with nothing written when the buffer is
// NULL or too small.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax)
{
    if (lpsz == nullptr || cchMax < CHARS_IN_GUID) {
        return 0;
    }
    const char16_t pattern[] = u"{00000000-0000-0000-0000-000000000000}";
    // The pattern supplies braces, dashes and the terminator; the loop then replaces only digits.
    std::memcpy(lpsz, pattern, sizeof(pattern));
    uint8_t bytes[16];
    GuidToTextBytes(rguid, bytes);
    for (int i = 0; i < 16; ++i) {
        // Byte i fills digits 2i and 2i + 1: byte 4 goes to positions 10 and 11, just after the
        // first dash.
        lpsz[kDigitPos[2 * i]] = kHexDigits[bytes[i] >> 4];
        lpsz[kDigitPos[2 * i + 1]] = kHexDigits[bytes[i] & 0xF];
    }
    return CHARS_IN_GUID;
}

// Only the braced form is accepted. When pclsid is given, a failure leaves GUID_NULL in it, as the
// result is stored only after all digits were read.
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid)
{
    if (pclsid == nullptr) {
        return E_INVALIDARG;
    }
    *pclsid = GUID_NULL;
    if (lpsz == nullptr || !HasBracesAndDashes(lpsz)) {
        return CO_E_CLASSSTRING;
    }
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        const int hi = HexValue(lpsz[kDigitPos[2 * i]]);
        const int lo = HexValue(lpsz[kDigitPos[2 * i + 1]]);
        if (hi < 0 || lo < 0) {
            return CO_E_CLASSSTRING;
        }
        // "Ab" gives 10 * 16 + 11 = 171.
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    *pclsid = GuidFromTextBytes(bytes);
    return S_OK;
}
}
