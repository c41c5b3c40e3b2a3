// A picture as a Vorbis comment holds it: the key
// METADATA_BLOCK_PICTURE and, as its value, FLAC's PICTURE block (without
// its block header) in base64.
#pragma once

#include <string>

#include "codecs/common/codec_tags.h"

inline constexpr const char *kPictureCommentKey = "METADATA_BLOCK_PICTURE";

// Empty when the picture is too large for a comment (its base64 text past 2^31 bytes).
std::string PictureCommentValue(const CCodecPicture &picture);
