// Reads the metadata of an audio file with TagLib: the text fields under the
// --tag keys and the front cover (another picture when there is no front cover).
#pragma once

#include <string>

#include "host/tags/tag_set.h"

// False when TagLib does not know the file's container or cannot read it;
// tags is then left empty.
bool ReadFileTags(const std::string &path, CTagSet &tags);
