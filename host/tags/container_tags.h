// Tags for the Ogg output formats, whose encoder component writes the whole
// file: written with TagLib into the finished file, since the converter hands
// those formats no metadata. (MP4 is left alone: rewriting its metadata would
// drop the file identifier's key.)
#pragma once

#include <qrt/wintypes.h>

#include <string>
#include <utility>
#include <vector>

using CTagList = std::vector<std::pair<std::string, std::string>>;

// Whether the output format value is one whose file gets its tags afterwards.
bool TakesContainerTags(DWORD dwFormatValue);

// Writes the tags (keys as --tag takes them) into the file; empty, or what failed.
std::string WriteContainerTags(const std::string &path, DWORD dwFormatValue, const CTagList &tags);
