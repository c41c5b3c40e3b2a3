// Fills the tag of an M4A file with a tag set: MP4 items where TagLib has one
// for a field (©nam, ©ART, cpil, tmpo, ©lyr, the MusicBrainz items, ...), a
// freeform item ----:com.apple.iTunes:NAME for every other field, and every
// picture in covr, which has no picture types or descriptions.
#pragma once

#include <taglib/mp4tag.h>

#include <string>
#include <vector>

#include "host/tags/tag_set.h"

// Replaces the fields and pictures of pTag; the items TagLib has no field
// for (the encoder's file identifier) stay. What M4A cannot hold is added to leftOut.
void FillMp4Tag(TagLib::MP4::Tag *pTag, const CTagSet &tags, std::vector<std::string> &leftOut);
