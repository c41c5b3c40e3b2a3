// Writes metadata into a finished output file with TagLib, for the containers
// whose writers have no tag step: Vorbis comments and a PICTURE block in FLAC
// (into the padding the FLAC writer leaves, so the audio stays where it is
// unless the tags outgrow it),
// Vorbis comments with METADATA_BLOCK_PICTURE in Ogg Vorbis and Opus, and MP4
// atoms with covr in M4A. The file is edited in place, every read and write
// checked, and flushed to the disk before it counts as written.
#pragma once

#include <string>

#include "host/tags/tag_set.h"

enum class ETagWrite {
    Written,
    NotThisContainer, // a container the host does not tag (its writer does, or it holds no tags)
    Failed,
};

// Writes tags into the file at path; error says why on Failed.
ETagWrite WriteFileTags(const std::string &path, const CTagSet &tags, std::string &error);
