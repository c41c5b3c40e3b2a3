// Fills an ID3v2 tag (of an MP3 file, or the ID3v2 chunk of a WAVE file) with
// a tag set through TagLib's property interface: text frames with every value
// (null-separated in ID3v2.4; ID3v2.3 as TagLib writes it), TXXX frames for
// names without a frame of their own, UFID for the MusicBrainz track id, USLT,
// and an APIC frame for each picture.
#pragma once

#include <taglib/id3v2tag.h>

#include <string>
#include <vector>

#include "host/tags/tag_set.h"

// Replaces every frame of pTag. What the tag cannot hold is added to leftOut.
void FillId3v2Tag(TagLib::ID3v2::Tag *pTag, const CTagSet &tags, std::vector<std::string> &leftOut);
