// Property ids of the metadata the host hands to the converter as its property source.
#pragma once

#include <qrt/wintypes.h>

#include <optional>
#include <string>

#define QHOST_TAG_TITLE 0x1001u
#define QHOST_TAG_ARTIST 0x1002u
#define QHOST_TAG_ALBUM 0x1003u
#define QHOST_TAG_GENRE 0x1004u
#define QHOST_TAG_DATE 0x1005u
#define QHOST_TAG_COMMENT 0x1006u
#define QHOST_TAG_TRACK 0x1007u

// The id of a --tag key (title, artist, album, genre, date, comment, track).
std::optional<DWORD> TagPropertyId(const std::string &key);
