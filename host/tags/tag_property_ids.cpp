/*
 * Looks up --tag keys in one table that also sets the order of the listed keys.
 */
#include "host/tags/tag_property_ids.h"

#include <array>

namespace {
constexpr std::array<CTagKey, 10> kTagKeys = {{
    {"title", QTAG_TITLE},
    {"artist", QTAG_ARTIST},
    {"album", QTAG_ALBUM},
    {"albumartist", QTAG_ALBUM_ARTIST},
    {"genre", QTAG_GENRE},
    {"date", QTAG_DATE},
    {"comment", QTAG_COMMENT},
    {"track", QTAG_TRACK},
    {"disc", QTAG_DISC},
    {"composer", QTAG_COMPOSER},
}};
} // namespace

std::span<const CTagKey> TagKeys() { return kTagKeys; }

// The match is exact and case-sensitive: "title" has an id, "Title" has none.
std::optional<DWORD> TagPropertyId(const std::string &key)
{
    for (const CTagKey &tag : kTagKeys) {
        if (key == tag.pszKey) {
            return tag.dwId;
        }
    }
    return std::nullopt;
}

std::string TagKeyList()
{
    std::string list;
    for (size_t i = 0; i < kTagKeys.size(); ++i) {
        // With ten keys, i = 0 gets no separator, 1 to 8 a comma and 9 the " or ".
        list += i == 0 ? "" : i + 1 == kTagKeys.size() ? " or " : ", ";
        list += kTagKeys[i].pszKey;
    }
    return list;
}
