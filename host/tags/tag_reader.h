// Reads the metadata of an audio file with TagLib: every field with all its
// values under TagLib's property names, every picture, the cue sheet of a
// FLAC file, and what the file holds that no output gets.
#pragma once

#include <string>

#include "host/input/input_file.h"
#include "host/tags/tag_set.h"

// Reads the tags through the input's own read-only descriptor (the file, or the
// copy of a pipe); name, the input's name, lets TagLib recognise the container
// by its extension. False when the input has no file to read them from, or TagLib
// does not know the container or cannot read it; tags is then left empty.
bool ReadInputTags(CInputFile &input, const std::string &name, CTagSet &tags);
