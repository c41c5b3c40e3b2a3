// The libsndfile container of a format's row, and the tags the host hands
// its encoder for the rows whose encoder stores them (bEncoderTags): the
// first value of each field the container holds; the rest is named as not
// carried.
#pragma once

#include <string>
#include <vector>

#include "codecs/common/codec_tags.h"
#include "codecs/sndfile/sndfile_core.h"
#include "host/options/output_formats.h"
#include "host/tags/tag_set.h"

SndfileContainer SndfileContainerOf(const COutputFormat &format);

CCodecTags SndfileTagsOf(const COutputFormat &format, const CTagSet &tags, std::vector<std::string> &leftOut);
