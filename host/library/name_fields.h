// The values a name template's fields take for one source file: its tags by
// key (any case; several values joined with ", "), and the fields of its own:
//   stem   the source's name without its extension
//   dir    the source's folder below the input root ("" at the root); its '/'
//          stay folder separators
//   ext    the source's extension without the dot
//   year   YEAR, else the first four digits in a row of DATE
//   track  TRACK or TRACKNUMBER, the number before a '/' ("3/12" gives "3")
//   disc   DISC or DISCNUMBER, the same way
// A field that is missing or blank takes its default: "Unknown Artist" for
// artist and albumartist, "Unknown Album", the stem for title, "00" for track,
// "1" for disc, and "Unknown " + the key for any other ("Unknown Genre").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

struct CNameSource {
    std::multimap<std::string, std::string> tags; // key (any case) -> value, a key once per value
    std::string relativePath;                     // the source below the input root, '/' between names
};

class CNameFields {
public:
    explicit CNameFields(const CNameSource &source);

    // The field's value with surrounding white space trimmed; none when missing or blank.
    std::optional<std::string> Value(std::string_view field) const;
    std::string DefaultValue(std::string_view field) const;
    const std::string &Stem() const { return m_stem; }

private:
    std::optional<std::string> Tag(std::string_view key) const;

    std::multimap<std::string, std::string> m_tags; // keys in lower case
    std::string m_stem;
    std::string m_dir;
    std::string m_ext;
};
