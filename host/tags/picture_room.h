// Whether the cover fits the tag of the container an output format is written
// in. Each container gives a picture a field of bounded size (the FLAC PICTURE
// block has a 24-bit length, ID3v2 frames and tags 28-bit sizes, ...); a
// larger picture would wrap the size and corrupt the file, so it is left out
// instead.
#pragma once

#include <qrt/wintypes.h>

#include <string>

#include "host/tags/tag_set.h"

// Empty when the picture of tags (if any) fits the tag of the output format
// dwFormatValue beside its texts; otherwise why not, for the user.
std::string PictureTooBig(DWORD dwFormatValue, const CTagSet &tags);
