// Whether a file claims to be audio, whether or not a reader can read it: one
// that claims to be and cannot be read is a failure of a batch, while one that
// plainly is not audio (a cover picture, liner notes) is skipped.
#pragma once

#include <string>

// True when the file's extension names an audio format.
bool HasAudioExtension(const std::string &path);
// True when the file's content begins as an audio file does (a damaged or cut
// file too), or when it cannot be opened to tell.
bool ContentClaimsAudio(const std::string &path);
