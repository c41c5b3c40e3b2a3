#include "host/tags/tag_field_names.h"

#include <array>

namespace {
constexpr std::array<CTagFieldName, 10> kFieldNames = {{
    {"title", "TITLE", nullptr},
    {"artist", "ARTIST", nullptr},
    {"album", "ALBUM", nullptr},
    {"albumartist", "ALBUMARTIST", nullptr},
    {"genre", "GENRE", nullptr},
    {"date", "DATE", nullptr},
    {"comment", "COMMENT", nullptr},
    {"track", "TRACKNUMBER", "TRACKTOTAL"},
    {"disc", "DISCNUMBER", "DISCTOTAL"},
    {"composer", "COMPOSER", nullptr},
}};
} // namespace

std::span<const CTagFieldName> TagFieldNames() { return kFieldNames; }
