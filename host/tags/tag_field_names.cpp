/*
 * Holds the one table that ties each --tag key to TagLib's property names; the tag reader and the
 * tag file writer both walk it, so a changed row affects reading and writing alike.
 */
#include "host/tags/tag_field_names.h"

#include <array>

namespace {
constexpr std::array<CTagFieldName, 10> kFieldNames = {{
    {"title", "TITLE", nullptr, nullptr},
    {"artist", "ARTIST", nullptr, nullptr},
    {"album", "ALBUM", nullptr, nullptr},
    {"albumartist", "ALBUMARTIST", nullptr, nullptr},
    {"genre", "GENRE", nullptr, nullptr},
    {"date", "DATE", nullptr, nullptr},
    {"comment", "COMMENT", nullptr, "DESCRIPTION"},
    {"track", "TRACKNUMBER", "TRACKTOTAL", nullptr},
    {"disc", "DISCNUMBER", "DISCTOTAL", nullptr},
    {"composer", "COMPOSER", nullptr, nullptr},
}};
} // namespace

std::span<const CTagFieldName> TagFieldNames() { return kFieldNames; }
