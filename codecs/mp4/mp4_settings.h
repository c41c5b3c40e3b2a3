// What the MP4 core (mp4_core.h) is made with, apart from the core so that
// code which only hands settings over needs none of FFmpeg's headers.
#pragma once

#include <cstdint>
#include <string>

#include "codecs/common/pcm_format.h"

enum class Mp4Codec { AacM4a, AacAdts, AlacM4a };

struct CMp4Settings {
    CPcmFormat format;
    Mp4Codec eCodec = Mp4Codec::AacM4a;
    // AAC, bits per second; 0: 96 kbit/s per channel (192k stereo). The encoder
    // lowers what is more than its frame can hold at low rates.
    uint32_t nBitRate = 0;
    // 40 hexadecimal digits stored as QUARNEL_FILE_ID; empty: none.
    std::string fileIdText;
    // .m4a: the edit list in samples and AAC's iTunSMPB item; false: the
    // muxer's own edit list, in milliseconds, and no item.
    bool bExactLength = true;
};
