// UTF-16 <-> UTF-8 conversion for names that cross into the C library.
#include <qrt/strings.h>
#include <qrt/win32.h>

namespace {

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Does not validate cp: the caller passes no surrogate and nothing above 0x10FFFF. The lead byte
// marks the length and each later byte carries six bits, so U+20AC becomes E2 82 AC.
void AppendUtf8(uint32_t cp, std::string &out)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUtf16(uint32_t cp, std::u16string &out)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // Taking off 0x10000 leaves twenty bits, ten for each half: U+1F600 gives 0xF600, hence
        // D83D DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes one UTF-8 sequence at in[i]; advances i. False for malformed input.
bool DecodeUtf8(std::string_view in, size_t &i, uint32_t &cp)
{
    const auto lead = static_cast<unsigned char>(in[i]);
    size_t extra = 0;
    // Smallest code point that needs this length. The final test uses it to refuse overlong forms
    // such as C0 80, which decodes to 0, below 0x80.
    uint32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        cp = lead & 0x1Fu;
        extra = 1;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        cp = lead & 0x0Fu;
        extra = 2;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        cp = lead & 0x07u;
        extra = 3;
        min = 0x10000;
    } else {
        return false;
    }
    // The caller guarantees i < in.size(), so the subtraction cannot wrap.
    if (in.size() - i - 1 < extra) {
        return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(in[i + k]);
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        cp = (cp << 6) | (next & 0x3Fu);
    }
    // i moves before the range test, so a false result may leave it past the bad sequence;
    // Utf8ToUtf16 stops there and does not use it again.
    i += extra + 1;
    // ED A0 80 decodes to 0xD800 and F4 90 80 80 to 0x110000: the bytes are well formed, yet
    // neither value may appear in UTF-8.
    return cp >= min && cp <= 0x10FFFF && !IsHighSurrogate(cp) && !IsLowSurrogate(cp);
}

} // namespace

namespace qrt {

bool Utf16ToUtf8(std::u16string_view in, std::string &out)
{
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        uint32_t cp = in[i];
        if (IsHighSurrogate(cp)) {
            // The bound comes first so that a high half ending the text is refused without reading
            // past it.
            if (i + 1 >= in.size() || !IsLowSurrogate(in[i + 1])) {
                return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(in[i + 1]) - 0xDC00);
            ++i;
        } else if (IsLowSurrogate(cp)) {
            return false;
        }
        AppendUtf8(cp, out);
    }
    return true;
}

bool Utf8ToUtf16(std::string_view in, std::u16string &out)
{
    out.clear();
    // One unit per byte is enough, since no UTF-8 sequence yields more units than it has bytes.
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        uint32_t cp = 0;
        if (!DecodeUtf8(in, i, cp)) {
            return false;
        }
        AppendUtf16(cp, out);
    }
    return true;
}

} // namespace qrt

namespace {

// Copies converted text and its terminating zero into a caller's buffer.
template <typename Char>
BOOL CopyOut(const std::basic_string<Char> &text, Char *out, size_t cchOut, size_t *pcchNeeded)
{
    // Set even when the copy fails, so a caller can pass a null buffer, read the size including
    // the zero, and call again.
    if (pcchNeeded != nullptr) {
        *pcchNeeded = text.size() + 1;
    }
    if (out == nullptr || cchOut < text.size() + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    text.copy(out, text.size());
    out[text.size()] = 0;
    return TRUE;
}

} // namespace

extern "C" {

BOOL QrtWideToUtf8(LPCWSTR wide, char *out, size_t cbOut, size_t *pcbNeeded)
{
    if (wide == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string text;
    // The text ends at its first zero. Malformed input fails before CopyOut, so *pcbNeeded is not
    // written.
    if (!qrt::Utf16ToUtf8(wide, text)) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    return CopyOut(text, out, cbOut, pcbNeeded);
}

// Sizes count UTF-16 units here, not bytes.
BOOL QrtUtf8ToWide(const char *utf8, LPWSTR out, size_t cchOut, size_t *pcchNeeded)
{
    if (utf8 == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string text;
    if (!qrt::Utf8ToUtf16(utf8, text)) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    return CopyOut(text, out, cchOut, pcchNeeded);
}

// Counts UTF-16 units, so a surrogate pair adds two.
int lstrlenW(LPCWSTR s) { return s == nullptr ? 0 : static_cast<int>(std::char_traits<char16_t>::length(s)); }
}
