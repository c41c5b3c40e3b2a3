// CPcmFormat: the PCM a core takes: interleaved little-endian signed integers
// of 16 or 24 bits, 1 to 8 channels in WAVE order, that is the order of the
// speaker bits of dwChannelMask (WAVE_FORMAT_EXTENSIBLE's: bit 0 front left,
// 1 front right, 2 front centre, 3 LFE, 4 back left, 5 back right, ...).
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint32_t kMaxCoreChannels = 8;

struct CPcmFormat {
    uint32_t nRate = 44100;
    uint32_t nChannels = 2;
    uint32_t nBits = 16;
    // 0: the usual layout of the channel count (DefaultChannelMask).
    uint32_t dwChannelMask = 0;
};

// Mono 0x4, stereo 0x3, 3.0 0x7, quad 0x33, 5.0 0x37, 5.1 0x3F, 6.1 0x70F, 7.1 0x63F.
uint32_t DefaultChannelMask(uint32_t nChannels);
// The format's mask, or the default one when it gives none.
uint32_t ChannelMaskOf(const CPcmFormat &format);
// Empty when the format has 1 to 8 channels, 16 or 24 bits, a rate and a mask
// of one speaker per channel; otherwise what is wrong with it.
std::string PcmFormatProblem(const CPcmFormat &format);
// "0x63F".
std::string MaskText(uint32_t dwMask);
// The speakers of a mask in words: "FL FR FC LFE BL BR".
std::string SpeakerNames(uint32_t dwMask);
