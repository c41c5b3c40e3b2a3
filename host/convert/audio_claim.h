// Whether a file that no reader could read still claims to be audio: such a
// file is a failure of a batch, while one that plainly is not audio (a cover
// picture, liner notes) is skipped.
#pragma once

#include <string>

// True when the file's extension names an audio format, its content begins as
// an audio file does (a damaged or cut file), or it cannot be read to tell.
bool ClaimsAudio(const std::string &path);
