// Whether the pictures fit the tag of the container an output format is
// written in. Each container gives a picture a field of bounded size (the FLAC
// PICTURE block has a 24-bit length, ID3v2 frames and tags 28-bit sizes, ...);
// a larger picture would wrap the size and corrupt the file, so it is left
// out instead.
#pragma once

#include <qrt/wintypes.h>

#include <string>
#include <vector>

#include "host/tags/tag_set.h"

// Leaves out of tags, in their order, the pictures that do not fit the tag of
// the output format dwFormatValue beside its texts and the pictures before
// them; for each one left out, why, for the user.
std::vector<std::string> LeaveOutPicturesTooBig(DWORD dwFormatValue, CTagSet &tags);
