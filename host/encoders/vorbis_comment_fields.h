// The tags of a conversion as Vorbis comment fields (FLAC's VORBIS_COMMENT
// block, and the comment headers of Ogg streams): the names TagLib gives the
// --tag keys, with track and disc number and total apart (TRACKNUMBER=3,
// TRACKTOTAL=12), so the fields are those the host's TagLib step writes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/tags/tag_set.h"

using CVorbisCommentFields = std::vector<std::pair<std::string, std::string>>;

CVorbisCommentFields VorbisCommentFields(const CTagSet &tags);
