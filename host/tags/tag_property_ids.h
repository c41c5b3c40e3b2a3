// Property ids of the metadata the host hands to the converter as its property source.
#pragma once

#include <quarnel/components.h>

#include <optional>
#include <span>
#include <string>

struct CTagKey {
    const char *pszKey; // as --tag and `quarnel info` name it
    DWORD dwId;
};

// The text metadata keys, in the order the host lists them.
std::span<const CTagKey> TagKeys();

// The id of a --tag key (title, artist, album, albumartist, genre, date, comment, track, disc, composer).
std::optional<DWORD> TagPropertyId(const std::string &key);

// "title, artist, ... or composer", for messages and help.
std::string TagKeyList();
