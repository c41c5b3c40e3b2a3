#include "host/tags/tag_property_ids.h"

#include <array>

namespace {
struct CTagId {
    const char *pszKey;
    DWORD dwId;
};
constexpr std::array<CTagId, 7> kTagIds = {{
    {"title", QTAG_TITLE},
    {"artist", QTAG_ARTIST},
    {"album", QTAG_ALBUM},
    {"genre", QTAG_GENRE},
    {"date", QTAG_DATE},
    {"comment", QTAG_COMMENT},
    {"track", QTAG_TRACK},
}};
} // namespace

std::optional<DWORD> TagPropertyId(const std::string &key)
{
    for (const CTagId &tag : kTagIds) {
        if (key == tag.pszKey) {
            return tag.dwId;
        }
    }
    return std::nullopt;
}
