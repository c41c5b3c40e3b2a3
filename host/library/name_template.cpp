/*
 * Turns a name template into patterns once, then renders them for each source. CParser walks the
 * text from left to right, gathers literals and fields into the current pattern, and closes that
 * pattern at each '/' and at the end. Render builds a CNameFields for the source, joins the pieces
 * of each pattern, splits the result into names again and passes each to FinishOutputName. Parsing
 * stops at the first error, and its message gives the position in characters, not bytes.
 */
#include "host/library/name_template.h"

#include <algorithm>
#include <cctype>

#include "host/library/output_name.h"
#include "host/library/path_names.h"

namespace {

constexpr size_t kMaxWidth = 32;

bool IsFieldNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// A value kept inside one name: '/' becomes '-' (except between {dir}'s
// folders) and control characters spaces.
std::string CleanValue(std::string value, bool bKeepSlashes)
{
    for (char &c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            c = ' ';
        } else if (c == '/' && !bKeepSlashes) {
            c = '-';
        }
    }
    return value;
}

// Pads by the digits at the start alone: for width 2, "3" gives "03" and "7b" gives "07b", while
// "12" and "A1" stay as they are.
std::string ZeroPadded(std::string value, size_t nWidth)
{
    const auto firstNonDigit = std::find_if_not(value.begin(), value.end(),
                                                [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    const auto nDigits = static_cast<size_t>(firstNonDigit - value.begin());
    if (nDigits > 0 && nDigits < nWidth) {
        value.insert(0, nWidth - nDigits, '0');
    }
    return value;
}

// Only field is lowered, so name must be given in lower case.
bool IsFieldNamed(std::string_view field, std::string_view name)
{
    return std::equal(field.begin(), field.end(), name.begin(), name.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace

// Serves for one Parse call, which moves the patterns out. The bool methods return false to stop
// parsing, and the reason is then in m_error, except where ParseFieldName runs into the end of the
// text and leaves the message to ParseField.
class CNameTemplate::CParser {
public:
    explicit CParser(std::string_view text) : m_text(text) {}

    bool Parse(std::vector<CNamePattern> &patterns, std::string &error);

private:
    // Past the end this gives NUL, which is no name character, digit or delimiter, so the scanning
    // loops stop there without a check of their own.
    char At(size_t nAt) const { return nAt < m_text.size() ? m_text[nAt] : '\0'; }
    bool Fail(size_t nAt, const std::string &what);
    bool FailOnCharacter();
    void FlushLiteral();
    bool EndName();
    bool ParseField();
    bool ParseFieldName(CField &field);
    bool ParseWidth(CField &field);

    std::string_view m_text;
    // The byte offset of the next character to parse.
    size_t m_nAt = 0;
    // Where the current '/'-separated name starts, for error positions.
    size_t m_nNameStart = 0;
    // Literal text not yet put into m_pattern as a piece.
    std::string m_literal;
    CNamePattern m_pattern;
    std::vector<CNamePattern> m_patterns;
    std::string m_error;
};

bool CNameTemplate::CParser::Fail(size_t nAt, const std::string &what)
{
    // Counts the bytes before nAt that start a character, so an error after "é" is reported at
    // character 2 although it is at byte offset 2, the third byte.
    const auto nCharacter = 1 + std::count_if(m_text.begin(), m_text.begin() + static_cast<ptrdiff_t>(nAt),
                                              [](char c) { return !IsUtf8ContinuationByte(c); });
    m_error =
        "character " + std::to_string(nCharacter) + " of the name template '" + std::string(m_text) + "': " + what;
    return false;
}

bool CNameTemplate::CParser::FailOnCharacter()
{
    // Takes in the continuation bytes, so that the message quotes a whole character and not part
    // of one.
    size_t nEnd = m_nAt + 1;
    while (nEnd < m_text.size() && IsUtf8ContinuationByte(m_text[nEnd])) {
        ++nEnd;
    }
    return Fail(m_nAt, "'" + std::string(m_text.substr(m_nAt, nEnd - m_nAt)) +
                           "' cannot be in a field, which holds names of letters, digits, '_' and '-' between '|', "
                           "then perhaps :0N");
}

void CNameTemplate::CParser::FlushLiteral()
{
    if (!m_literal.empty()) {
        m_pattern.push_back({std::move(m_literal), std::nullopt});
        // A moved-from string has no specified content, so it is cleared before it is used again.
        m_literal.clear();
    }
}

// Closes the current name. It must be called while m_nAt is still on the '/' or at the end of the
// text, since the cases below and the next name's start are worked out from that.
bool CNameTemplate::CParser::EndName()
{
    FlushLiteral();
    if (m_pattern.empty()) {
        if (m_nAt == 0) {
            return Fail(0, "it starts with '/', but names are made inside the output folder");
        }
        // The text is used up and the last name is empty, so the '/' is the character before
        // m_nAt.
        if (m_nAt == m_text.size()) {
            return Fail(m_nAt - 1, "it ends with '/': a file name must follow the last folder");
        }
        return Fail(m_nAt, "two '/' in a row leave an empty name between them");
    }
    // Only a name that is wholly literal can be judged here. One with fields gets its text in
    // Render, where FinishOutputName strips leading dots.
    if (m_pattern.size() == 1 && !m_pattern.front().field &&
        (m_pattern.front().literal == "." || m_pattern.front().literal == "..")) {
        return Fail(m_nNameStart, "'" + m_pattern.front().literal + "' is not a name a file can be written under");
    }
    m_patterns.push_back(std::move(m_pattern));
    m_pattern.clear();
    m_nNameStart = m_nAt + 1;
    return true;
}

bool CNameTemplate::CParser::ParseFieldName(CField &field)
{
    const size_t nStart = m_nAt;
    while (IsFieldNameCharacter(At(m_nAt))) {
        ++m_nAt;
    }
    if (m_nAt == nStart) {
        if (m_nAt == m_text.size()) {
            // No message here: ParseField sees that the text has ended and reports the '{' that
            // was left open.
            return false;
        }
        return At(m_nAt) == '}' || At(m_nAt) == '|'
                   ? Fail(m_nAt, "a field name is missing (fields are tag keys such as {artist}, or stem, dir, ext)")
                   : FailOnCharacter();
    }
    field.alternatives.emplace_back(m_text.substr(nStart, m_nAt - nStart));
    return true;
}

bool CNameTemplate::CParser::ParseWidth(CField &field)
{
    const size_t nStart = m_nAt;
    while (std::isdigit(static_cast<unsigned char>(At(m_nAt)))) {
        // Held at kMaxWidth + 1, so that a long run of digits cannot overflow and is still refused
        // as too wide.
        field.nWidth = std::min(field.nWidth * 10 + static_cast<size_t>(At(m_nAt) - '0'), kMaxWidth + 1);
        ++m_nAt;
    }
    // "02" passes with width 2. "2" lacks the zero, "00" has no width and "033" is above the
    // limit.
    if (m_nAt - nStart < 2 || m_text[nStart] != '0' || field.nWidth == 0 || field.nWidth > kMaxWidth) {
        return Fail(nStart, "after ':' comes a zero and the width to pad to, from 1 to " + std::to_string(kMaxWidth) +
                                " digits, as in {track:02}");
    }
    return true;
}

bool CNameTemplate::CParser::ParseField()
{
    const size_t nOpen = m_nAt++;
    CField field;
    bool bParsed = ParseFieldName(field);
    while (bParsed && At(m_nAt) == '|') {
        ++m_nAt;
        bParsed = ParseFieldName(field);
    }
    if (bParsed && At(m_nAt) == ':') {
        ++m_nAt;
        bParsed = ParseWidth(field);
    }
    // A message that is already set is more exact than those below and must not be overwritten.
    if (!m_error.empty()) {
        return false;
    }
    if (m_nAt >= m_text.size()) {
        return Fail(nOpen, "this '{' is never closed by a '}'");
    }
    if (At(m_nAt) != '}') {
        return FailOnCharacter();
    }
    ++m_nAt;
    m_pattern.push_back({{}, std::move(field)});
    return true;
}

bool CNameTemplate::CParser::Parse(std::vector<CNamePattern> &patterns, std::string &error)
{
    bool bParsed = !m_text.empty() || Fail(0, "it is empty");
    while (bParsed && m_nAt < m_text.size()) {
        const char c = m_text[m_nAt];
        // Doubled braces are tested before single ones, so "{{x}}" gives the literal "{x}". The
        // '}' that closes a field is consumed in ParseField and does not come here.
        if ((c == '{' || c == '}') && At(m_nAt + 1) == c) {
            m_literal += c;
            m_nAt += 2;
        } else if (c == '}') {
            bParsed = Fail(m_nAt, "this '}' closes no field (write }} for a brace)");
        } else if (c == '{') {
            // The literal before the field must become a piece first, or the pieces would be out
            // of order.
            FlushLiteral();
            bParsed = ParseField();
        } else if (c == '/') {
            bParsed = EndName();
            ++m_nAt;
        } else {
            m_literal += c;
            ++m_nAt;
        }
    }
    if (bParsed) {
        // The last name has no '/' after it to close it. This also refuses a template that ends
        // with '/'.
        bParsed = EndName();
    }
    if (!bParsed) {
        error = m_error;
        return false;
    }
    patterns = std::move(m_patterns);
    return true;
}

std::optional<CNameTemplate> CNameTemplate::Parse(std::string_view text, std::string &error)
{
    CNameTemplate nameTemplate;
    if (!CParser(text).Parse(nameTemplate.m_patterns, error)) {
        return std::nullopt;
    }
    return nameTemplate;
}

// Uses the first alternative with a value. Slashes are kept only if the alternative that supplied
// the value is dir: {dir|album} keeps them for a folder and replaces them in an album.
std::string CNameTemplate::FieldText(const CField &field, const CNameFields &fields)
{
    for (const std::string &name : field.alternatives) {
        if (std::optional<std::string> value = fields.Value(name)) {
            return CleanValue(ZeroPadded(std::move(*value), field.nWidth), IsFieldNamed(name, "dir"));
        }
    }
    return CleanValue(ZeroPadded(fields.DefaultValue(field.alternatives.front()), field.nWidth), false);
}

std::string CNameTemplate::RenderPattern(const CNamePattern &pattern, const CNameFields &fields) const
{
    std::string text;
    for (const CPiece &piece : pattern) {
        text += piece.field ? FieldText(*piece.field, fields) : piece.literal;
    }
    return text;
}

std::string CNameTemplate::Render(const CNameSource &source, std::string_view extension, bool bPortable) const
{
    const CNameFields fields(source);
    std::vector<std::string> names;
    for (const CNamePattern &pattern : m_patterns) {
        // {dir} may have put '/' between folders.
        const std::vector<std::string> rendered = SplitPath(RenderPattern(pattern, fields));
        names.insert(names.end(), rendered.begin(), rendered.end());
        // The last pattern must yield a file name. If it comes out empty, the stem stands in, so
        // that the extension does not land on the folder before it.
        if (&pattern == &m_patterns.back() && rendered.empty()) {
            names.push_back(CleanValue(fields.Stem(), false));
        }
    }
    std::string path;
    for (size_t i = 0; i < names.size(); ++i) {
        const bool bFile = i + 1 == names.size();
        // With {dir} giving "a/b" and {title} giving "T", the names are "a", "b" and "T", and the
        // extension goes to "T" alone.
        path += (i > 0 ? "/" : "") + FinishOutputName(names[i], bFile ? extension : "", bPortable);
    }
    return path;
}
