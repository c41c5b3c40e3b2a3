/*
 * Turns a picture type number into words for messages through a fixed table.
 */
#include "host/tags/picture_types.h"

#include <array>
#include <cstddef>

namespace {
// The position is the type number, so entries must keep their order: index 3 is "front cover".
constexpr std::array<const char *, 21> kTypeNames = {
    "other picture",
    "file icon",
    "other file icon",
    "front cover",
    "back cover",
    "leaflet page",
    "media picture",
    "lead artist picture",
    "artist picture",
    "conductor picture",
    "band picture",
    "composer picture",
    "lyricist picture",
    "recording location picture",
    "picture during recording",
    "picture during performance",
    "video screen capture",
    "bright coloured fish",
    "illustration",
    "band logo",
    "publisher logo",
};
} // namespace

const char *PictureTypeName(int nType)
{
    // Types below 0 or above 20 fall back to plain "picture" instead of reading past the table.
    const auto nIndex = static_cast<std::size_t>(nType);
    return nType >= 0 && nIndex < kTypeNames.size() ? kTypeNames[nIndex] : "picture";
}
