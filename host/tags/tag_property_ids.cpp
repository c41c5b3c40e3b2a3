#include "host/tags/tag_property_ids.h"

#include <array>

namespace {
struct CTagId {
    const char *pszKey;
    DWORD dwId;
};
constexpr std::array<CTagId, 7> kTagIds = {{
    {"title", QHOST_TAG_TITLE},
    {"artist", QHOST_TAG_ARTIST},
    {"album", QHOST_TAG_ALBUM},
    {"genre", QHOST_TAG_GENRE},
    {"date", QHOST_TAG_DATE},
    {"comment", QHOST_TAG_COMMENT},
    {"track", QHOST_TAG_TRACK},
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
