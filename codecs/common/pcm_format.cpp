/*
 * Checks a PCM format before a core accepts it and puts channel masks into words for the messages.
 * PcmFormatProblem stops at the first rule the format breaks, so its text describes one problem at
 * a time.
 */
#include "codecs/common/pcm_format.h"

#include <bit>
#include <cstdio>

namespace {

constexpr uint32_t kDefaultMasks[kMaxCoreChannels + 1] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};
constexpr const char *kSpeakerNames[] = {"FL", "FR", "FC", "LFE", "BL",  "BR",  "FLC", "FRC", "BC",
                                         "SL", "SR", "TC", "TFL", "TFC", "TFR", "TBL", "TBC", "TBR"};
// One bit per name: 18 names give 0x3FFFF, so adding a name also makes its bit acceptable in a
// mask.
constexpr uint32_t kKnownSpeakers = (1u << std::size(kSpeakerNames)) - 1;

} // namespace

uint32_t DefaultChannelMask(uint32_t nChannels) { return nChannels <= kMaxCoreChannels ? kDefaultMasks[nChannels] : 0; }

uint32_t ChannelMaskOf(const CPcmFormat &format)
{
    return format.dwChannelMask != 0 ? format.dwChannelMask : DefaultChannelMask(format.nChannels);
}

std::string PcmFormatProblem(const CPcmFormat &format)
{
    if (format.nChannels < 1 || format.nChannels > kMaxCoreChannels) {
        return std::to_string(format.nChannels) + " channels (1 to 8 are taken)";
    }
    if (format.nBits != 16 && format.nBits != 24) {
        return std::to_string(format.nBits) + "-bit samples (16 or 24 bits are taken)";
    }
    if (format.nRate == 0) {
        return "a sample rate of 0 Hz";
    }
    const uint32_t dwMask = ChannelMaskOf(format);
    // A mask of 0x3F with 2 channels is refused for its 6 speakers, while 0x107 with 4 channels
    // passes. A mask of 0 has already been replaced by the default one here.
    if ((dwMask & ~kKnownSpeakers) != 0 || static_cast<uint32_t>(std::popcount(dwMask)) != format.nChannels) {
        return "channel mask " + MaskText(dwMask) + " for " + std::to_string(format.nChannels) +
               " channels (one speaker per channel is needed)";
    }
    return {};
}

std::string MaskText(uint32_t dwMask)
{
    // The longest text is 0x with 8 digits and the closing null, 11 characters.
    char szText[16];
    std::snprintf(szText, sizeof(szText), "0x%X", dwMask);
    return szText;
}

std::string SpeakerNames(uint32_t dwMask)
{
    std::string names;
    for (uint32_t nBit = 0; nBit < std::size(kSpeakerNames); ++nBit) {
        if ((dwMask >> nBit & 1) != 0) {
            names += (names.empty() ? "" : " ") + std::string(kSpeakerNames[nBit]);
        }
    }
    return names;
}
