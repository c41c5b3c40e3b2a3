// The names of metadata fields: the keys --tag takes, and the fields the
// converter's tag step carries to the tag components under property ids.
#pragma once

#include <quarnel/components.h>

#include <span>
#include <string>

// A field the tag components take (one text value under a property id).
struct CContractField {
    const char *pszKey;      // the short --tag key: "title", "albumartist", "track", ...
    const char *pszName;     // the field name: "TITLE", "ALBUMARTIST", "TRACKNUMBER", ...
    DWORD dwId;              // QTAG_TITLE, ...
    const char *pszWaveInfo; // the RIFF INFO chunk the WAVE tag component stores it in ("INAM"); null for none
};

// The ten fields of the tag components, in the order the host lists them.
std::span<const CContractField> ContractFields();

// The field a --tag key names: a short key of ContractFields(), or any other
// key in upper case (mood -> MOOD, MusicBrainz_TrackId -> MUSICBRAINZ_TRACKID).
// Empty when the key can name no field: a field name is printable ASCII
// (0x20 to 0x7D) without '=', as Vorbis comments require.
std::string FieldNameOfKey(const std::string &key);
