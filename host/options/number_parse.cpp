/*
 * Turns option text into numbers with std::from_chars, which ignores the locale and skips no
 * spaces. It stops quietly at the first character it cannot use, so each parser also requires the
 * end pointer to reach the end of the text.
 */
#include "host/options/number_parse.h"

#include <charconv>
#include <cmath>
#include <string>

std::optional<DWORD> ParseUnsigned32(std::string_view text)
{
    int base = 10;
    // A bare "0x" stays decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    DWORD value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<LONG> ParseSigned32(std::string_view text)
{
    // std::from_chars accepts a minus sign but no plus, so the plus is removed first.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
    }
    LONG value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseDecimal(std::string_view text)
{
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // std::from_chars also reads "inf" and "nan", which the finite test refuses.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::array<BYTE, 20>> ParseFileId(std::string_view text)
{
    std::array<BYTE, 20> bytes{};
    if (text.size() != 2 * bytes.size()) {
        return std::nullopt;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char *first = text.data() + 2 * i;
        const auto [end, error] = std::from_chars(first, first + 2, bytes[i], 16);
        // The pair must be used up whole: "1g" parses as 1 but ends one character early.
        if (error != std::errc() || end != first + 2) {
            return std::nullopt;
        }
    }
    return bytes;
}

std::optional<DWORD> ParseUnsignedWithKilo(std::string_view text)
{
    if (text.empty() || (text.back() != 'k' && text.back() != 'K')) {
        return ParseUnsigned32(text);
    }
    text.remove_suffix(1);
    double dKilo = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), dKilo, std::chars_format::fixed);
    const double dValue = dKilo * 1000.0;
    // The bounds keep the cast to DWORD in range, and the floor test refuses fractions: "44.1k"
    // gives 44100, "1.2345k" fails at 1234.5. "0k" is refused, although a plain "0" is accepted
    // above.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || dValue < 1.0 || dValue > 4.0e9 ||
        dValue != std::floor(dValue)) {
        return std::nullopt;
    }
    return static_cast<DWORD>(dValue);
}

std::string KiloText(DWORD nValue)
{
    return nValue % 1000 == 0 ? std::to_string(nValue / 1000) + "k" : std::to_string(nValue);
}

std::optional<uint64_t> ParseByteSize(std::string_view text)
{
    constexpr std::string_view kUnits = "KMGT";
    const size_t nUnit = text.empty() ? std::string_view::npos : kUnits.find(text.back());
    int nShift = 0;
    if (nUnit != std::string_view::npos) {
        // The position in the unit list gives the power of 1024: K shifts by 10, T by 40.
        // Lower-case units are not found and fail as trailing text.
        nShift = 10 * static_cast<int>(nUnit + 1);
        text.remove_suffix(1);
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The limit is tested before shifting, since a shift would silently drop high bits: with T the
    // largest count is 16777215.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > (UINT64_MAX >> nShift)) {
        return std::nullopt;
    }
    return value << nShift;
}
