// Fills the Vorbis comment of a FLAC, Ogg Vorbis or Opus file with a tag set:
// one comment per value, track and disc totals apart, and (unless the file
// keeps its pictures elsewhere) a METADATA_BLOCK_PICTURE for each picture.
#pragma once

#include <taglib/flacpicture.h>
#include <taglib/xiphcomment.h>

#include <string>
#include <vector>

#include "host/tags/tag_set.h"

// Replaces the fields and pictures of pComment; the file identifier an encoder
// component stored there stays. What a comment cannot hold is added to leftOut.
void FillXiphComment(TagLib::Ogg::XiphComment *pComment, const CTagSet &tags, bool bWithPictures,
                     std::vector<std::string> &leftOut);

// A new FLAC picture of the tag set's picture; the caller hands it on to a tag
// or a file, which owns it.
TagLib::FLAC::Picture *MakeFlacPicture(const CTagPicture &picture);
