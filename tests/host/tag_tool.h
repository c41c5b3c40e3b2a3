// Files of a tagged library, tagged and read back with mutagen (Debian's
// python3-mutagen) through tools/mutagen_tags.py: a reader and writer of tags
// independent of TagLib, which quarnel uses.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Makes folder/name, a 1 s tone of kind "flac", "ogg", "mp3v3", "mp3v4" (ID3v2.3
// or 2.4) or "m4a", tagged with TaggedLibraryFields() and a front and a back
// cover (PNG and JPEG, with descriptions where the container has them).
// Returns name; empty when a tool failed.
std::string MakeTaggedLibraryFile(const std::string &folder, const std::string &kind, const std::string &name);

// The fields those files hold: {"TITLE": ["Song"], "ARTIST": ["A", "B"], ...}
// (folder: one of the test's own, where the tool's output is kept).
nlohmann::json TaggedLibraryFields(const std::string &folder);

// {"id3": "2.3", "2.4" or null, "fields": {NAME: [values]}, "pictures": [{"type",
// "mime", "description", "bytes", "sha1"}]}, the field names those of Vorbis
// comments (as MusicBrainz Picard maps ID3v2 frames and MP4 atoms to them).
nlohmann::json ReadTagsWithMutagen(const std::string &path, const std::string &folder);
