/*
 * Indexes one source's tags and path parts, then answers lookups by field name in any case. Value
 * handles the fields with rules of their own and passes the others to Tag, which merges the values
 * of a key. It returns none instead of an empty text, so a caller can try another field before it
 * asks DefaultValue.
 */
#include "host/library/name_fields.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string Trimmed(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\r\n";
    const size_t nStart = text.find_first_not_of(kSpace);
    if (nStart == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(nStart, text.find_last_not_of(kSpace) - nStart + 1));
}

std::optional<std::string> NonEmpty(std::string text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

// "3/12" -> "3": the number of a "number/total" field.
std::optional<std::string> NumberPart(std::optional<std::string> value)
{
    // Without a '/' find gives npos and the whole value is taken. "/12" has nothing before the '/'
    // and gives none.
    return value ? NonEmpty(Trimmed(value->substr(0, value->find('/')))) : std::nullopt;
}

// The first four digits in a row: "2001-05-03" and "03/05/2001" both give "2001".
std::optional<std::string> YearOf(const std::optional<std::string> &date)
{
    if (!date) {
        return std::nullopt;
    }
    size_t nRun = 0;
    for (size_t i = 0; i < date->size(); ++i) {
        // Any other character restarts the run, so in "03/05/2001" the count reaches 4 at the last
        // digit.
        nRun = std::isdigit(static_cast<unsigned char>((*date)[i])) ? nRun + 1 : 0;
        if (nRun == 4) {
            return date->substr(i - 3, 4);
        }
    }
    return std::nullopt;
}

} // namespace

CNameFields::CNameFields(const CNameSource &source)
{
    for (const auto &[key, value] : source.tags) {
        // Keys that differ only in case fall together here, so lookups must lower their key too.
        m_tags.emplace(Lower(key), value);
    }
    const std::filesystem::path path(source.relativePath);
    m_stem = path.stem().string();
    m_dir = path.parent_path().lexically_normal().generic_string();
    // A path such as "./a.flac" has the parent ".", which means the root just as an empty one
    // does.
    if (m_dir == ".") {
        m_dir.clear();
    }
    const std::string extension = path.extension().string();
    m_ext = extension.empty() ? extension : extension.substr(1);
}

std::optional<std::string> CNameFields::Tag(std::string_view key) const
{
    std::string joined;
    const auto [first, last] = m_tags.equal_range(Lower(key));
    for (auto it = first; it != last; ++it) {
        const std::string value = Trimmed(it->second);
        // Blank values are skipped before joining, so "A", " " and "B" give "A, B" without a stray
        // comma.
        if (!value.empty()) {
            joined += (joined.empty() ? "" : ", ") + value;
        }
    }
    return NonEmpty(std::move(joined));
}

std::optional<std::string> CNameFields::Value(std::string_view field) const
{
    const std::string key = Lower(field);
    if (key == "stem") {
        return NonEmpty(m_stem);
    }
    if (key == "dir") {
        return NonEmpty(m_dir);
    }
    if (key == "ext") {
        return NonEmpty(m_ext);
    }
    if (key == "year") {
        const std::optional<std::string> year = Tag("year");
        // YEAR is returned as written. The search for four digits applies to DATE alone.
        return year ? year : YearOf(Tag("date"));
    }
    if (key == "track" || key == "disc") {
        const std::optional<std::string> number = NumberPart(Tag(key));
        // Also reached when the first tag exists but has no number part, as with TRACK "/12".
        return number ? number : NumberPart(Tag(key + "number"));
    }
    return Tag(key);
}

std::string CNameFields::DefaultValue(std::string_view field) const
{
    const std::string key = Lower(field);
    if (key == "artist" || key == "albumartist") {
        return "Unknown Artist";
    }
    if (key == "title") {
        return m_stem;
    }
    if (key == "track") {
        return "00";
    }
    if (key == "disc") {
        return "1";
    }
    if (key == "stem" || key == "dir" || key == "ext") {
        return {};
    }
    // The field must have at least one character, since substr(1) throws on an empty key.
    return "Unknown " + std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])))) +
           key.substr(1);
}
