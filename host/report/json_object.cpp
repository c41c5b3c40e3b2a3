/*
 * Builds JSON text by appending to a single string. Each Add goes through AddKey, which writes the
 * comma, the escaped key and the colon, and then appends its own value. The braces are added only
 * in Text(), so an object can be read or nested at any point and still be extended. Keys are not
 * checked for duplicates: one added twice appears twice.
 */
#include "host/report/json_object.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/io/utf8_text.h"

void AppendJsonString(std::string &out, std::string_view text)
{
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x80) {
            // A byte that is not UTF-8 (of a file name) becomes the text \xHH, its backslash escaped.
            const size_t n = Utf8SequenceLength(text, i);
            out += n == 0 ? "\\" + EscapedText(text.substr(i, 1)) : std::string(text.substr(i, n));
            // The loop adds 1 itself, so a three-byte character moves i by only 2 here.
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
    // An empty body means that no key was added yet, so the first one gets no comma.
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
    // The nested text is copied now; later additions to value do not show up here.
    m_body += value.Text();
}

void CJsonObject::Add(std::string_view key, const std::vector<uint64_t> &values)
{
    AddKey(key);
    m_body += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        m_body += (i > 0 ? "," : "") + std::to_string(values[i]);
    }
    m_body += ']';
}

void CJsonObject::Add(std::string_view key, const std::vector<std::string> &values)
{
    AddKey(key);
    m_body += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            m_body += ',';
        }
        AppendJsonString(m_body, values[i]);
    }
    m_body += ']';
}

void CJsonObject::AddDecimal(std::string_view key, double value, int nDecimals)
{
    AddKey(key);
    if (!std::isfinite(value)) {
        m_body += "null";
        return;
    }
    // A finite double has at most 309 digits before the point, so 400 bytes also hold the sign,
    // the point, 88 decimals and the terminator.
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", nDecimals, value);
    // The printed text is tested, not the value, because rounding can produce a negative zero:
    // -0.04 with one decimal prints as -0.0 and is written as 0.0, while -0.06 stays -0.1.
    m_body += std::strtod(text, nullptr) == 0.0 ? std::string_view(text + (text[0] == '-' ? 1 : 0)) : text;
}

void CJsonObject::Add(std::string_view key, const std::vector<CJsonObject> &values)
{
    AddKey(key);
    m_body += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        m_body += (i > 0 ? "," : "") + values[i].Text();
    }
    m_body += ']';
}
