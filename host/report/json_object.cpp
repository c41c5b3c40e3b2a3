#include "host/report/json_object.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text, size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t n = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (n == 0 || i + n > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    const auto second = static_cast<unsigned char>(text[i + 1]);
    const bool overlong = (lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90);
    const bool surrogate = lead == 0xED && second >= 0xA0;
    const bool beyond = lead == 0xF4 && second >= 0x90;
    return overlong || surrogate || beyond ? 0 : n;
}

} // namespace

void AppendJsonString(std::string &out, std::string_view text)
{
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x80) {
            const size_t n = Utf8SequenceLength(text, i);
            out += n == 0 ? std::string_view("\\ufffd") : text.substr(i, n);
            i += n == 0 ? 0 : n - 1;
            continue;
        }
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void CJsonObject::AddKey(std::string_view key)
{
    if (!m_body.empty()) {
        m_body += ',';
    }
    AppendJsonString(m_body, key);
    m_body += ':';
}

void CJsonObject::Add(std::string_view key, std::string_view value)
{
    AddKey(key);
    AppendJsonString(m_body, value);
}

void CJsonObject::Add(std::string_view key, int64_t value)
{
    AddKey(key);
    m_body += std::to_string(value);
}

void CJsonObject::Add(std::string_view key, uint64_t value)
{
    AddKey(key);
    m_body += std::to_string(value);
}

void CJsonObject::Add(std::string_view key, bool value)
{
    AddKey(key);
    m_body += value ? "true" : "false";
}

void CJsonObject::Add(std::string_view key, const CJsonObject &value)
{
    AddKey(key);
    m_body += value.Text();
}

void CJsonObject::AddDecimal(std::string_view key, double value, int nDecimals)
{
    AddKey(key);
    if (!std::isfinite(value)) {
        m_body += "null";
        return;
    }
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", nDecimals, value);
    m_body += std::strtod(text, nullptr) == 0.0 ? std::string_view(text + (text[0] == '-' ? 1 : 0)) : text;
}
