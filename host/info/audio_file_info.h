// What `quarnel info` tells of an audio file: its container and codec, the
// PCM shape, length and metadata, read by the same readers as `quarnel
// convert` reads it with (the channels are those the decoder gives), and its
// tags with TagLib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/tags/tag_set.h"

struct CAudioFileInfo {
    std::string container; // "wav", "flac", "ogg", "mp3", "mp4", "adts", ...
    std::string codec;     // "pcm_s16", "flac", "vorbis", "opus", "mp3", "aac", ...
    unsigned nRate = 0;
    unsigned nChannels = 0;
    std::string layout;                // the speaker positions: "FL FR", "FL FR FC LFE BL BR", ...
    unsigned nBits = 0;                // 0 for codecs without a sample width
    int64_t llDurationMs = -1;         // -1 when unknown
    int64_t llFrames = -1;             // what decodes; -1 when unknown
    std::vector<std::string> warnings; // "input ends at 2.4 s of the 10.0 s its header gives"
    CTagSet tags;
};

// False with error set (for the user) when the file cannot be read as audio.
bool ReadAudioFileInfo(const std::string &path, CAudioFileInfo &info, std::string &error);
