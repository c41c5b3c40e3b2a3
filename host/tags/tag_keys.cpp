/*
 * Turns a --tag key into a field name: a constant table is searched first, and other keys are
 * checked and upper-cased.
 */
#include "host/tags/tag_keys.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::array<CContractField, 10> kContractFields = {{
    {"title", "TITLE", QTAG_TITLE, "INAM"},
    {"artist", "ARTIST", QTAG_ARTIST, "IART"},
    {"album", "ALBUM", QTAG_ALBUM, "IPRD"},
    {"albumartist", "ALBUMARTIST", QTAG_ALBUM_ARTIST, nullptr},
    {"genre", "GENRE", QTAG_GENRE, "IGNR"},
    {"date", "DATE", QTAG_DATE, "ICRD"},
    {"comment", "COMMENT", QTAG_COMMENT, "ICMT"},
    {"track", "TRACKNUMBER", QTAG_TRACK, "ITRK"},
    {"disc", "DISCNUMBER", QTAG_DISC, nullptr},
    {"composer", "COMPOSER", QTAG_COMPOSER, "IMUS"},
}};

// Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above 0x7D).
bool IsFieldNameCharacter(char ch) { return ch >= 0x20 && ch <= 0x7D && ch != '='; }

} // namespace

std::span<const CContractField> ContractFields() { return kContractFields; }

std::string FieldNameOfKey(const std::string &key)
{
    // The match is exact and case-sensitive: "track" gives TRACKNUMBER, but "Track" falls through
    // and becomes TRACK.
    for (const CContractField &field : kContractFields) {
        if (key == field.pszKey) {
            return field.pszName;
        }
    }
    // all_of is true for an empty range, so the empty key needs its own test.
    if (key.empty() || !std::all_of(key.begin(), key.end(), IsFieldNameCharacter)) {
        return {};
    }
    std::string name = key;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; });
    return name;
}
