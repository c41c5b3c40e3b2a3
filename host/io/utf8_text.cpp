/*
 * Sorts a text's bytes into valid UTF-8 sequences and the rest. The validity check and the
 * escaping both walk the text by the length Utf8SequenceLength returns. A zero ends the check,
 * while the escaping turns it into a step of one byte.
 */
#include "host/io/utf8_text.h"

#include <cstdio>

size_t Utf8SequenceLength(std::string_view text, size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        return 1;
    }
    // 0x80 to 0xBF cannot start a sequence, 0xC0 and 0xC1 could only start overlong ones, and 0xF5
    // upwards lies beyond U+10FFFF.
    const size_t n = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (n == 0 || i + n > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // Here n is at least 2, so this byte exists.
    const auto second = static_cast<unsigned char>(text[i + 1]);
    const bool overlong = (lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90);
    const bool surrogate = lead == 0xED && second >= 0xA0;
    const bool beyond = lead == 0xF4 && second >= 0x90;
    return overlong || surrogate || beyond ? 0 : n;
}

bool IsValidUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8SequenceLength(text, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

namespace {

// C0 and C1 control characters and DEL: a terminal may take them as commands.
bool IsControl(std::string_view text, size_t i, size_t n)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    // C1 controls, U+0080 to U+009F, are encoded as C2 80 to C2 9F.
    return (n == 1 && (lead < 0x20 || lead == 0x7F)) ||
           (n == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
}

void AppendEscapedBytes(std::string &shown, std::string_view bytes)
{
    for (const char ch : bytes) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(ch));
        shown += escaped;
    }
}

} // namespace

std::string EscapedText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t nValid = Utf8SequenceLength(text, i);
        // Skipping one bad byte lets a valid character right after it survive: C3 41 gives
        // "\xC3A".
        const size_t n = nValid == 0 ? 1 : nValid;
        if (nValid == 0 || IsControl(text, i, n)) {
            AppendEscapedBytes(shown, text.substr(i, n));
        } else {
            shown += text.substr(i, n);
        }
        i += n;
    }
    return shown;
}
