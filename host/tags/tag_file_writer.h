// Writes metadata into a finished output file with TagLib: Vorbis comments and
// PICTURE blocks in FLAC (into the padding the FLAC writer leaves, so the audio
// stays where it is unless the tags outgrow it), Vorbis comments with
// METADATA_BLOCK_PICTURE in Ogg Vorbis and Opus, MP4 items with covr in M4A,
// the whole ID3v2 tag in front of MP3 audio, and an ID3v2 chunk in AIFF. A
// WAVE file keeps the RIFF INFO list the converter's tag step wrote (one value
// each of title, artist, album, genre, date, comment, track and composer), or
// gets that list with bWaveInfo (libsndfile's WAVE writer made it); when the
// tags hold more, an ID3v2 chunk after the audio holds them all. The file is edited in place,
// every read and write checked, and flushed to the disk before it counts as
// written.
#pragma once

#include <string>
#include <vector>

#include "host/tags/tag_set.h"

enum class ETagWrite {
    Written,
    NotThisContainer, // a container the host does not tag (it holds no tags)
    Failed,
};

struct CTagWriteOptions {
    int nId3v2Version = 4;  // 3 or 4: the ID3v2 version of MP3 tags and WAVE ID3v2 chunks
    bool bWaveInfo = false; // a WAVE file gets the RIFF INFO list the converter's tag step writes (it did not run)
};

// Writes tags into the file at path; error says why on Failed. What the
// container cannot hold is added to leftOut, for the user.
ETagWrite WriteFileTags(const std::string &path, const CTagSet &tags, const CTagWriteOptions &options,
                        std::string &error, std::vector<std::string> &leftOut);
