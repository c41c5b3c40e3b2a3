/*
 * Chooses the channel layout an MP4 codec stores, from one table per codec indexed by channel
 * count. MapMp4Layout adds the reordering from the input's channels, and Mp4HoldsLayout runs the
 * same mapping just for its verdict.
 */
#include "codecs/mp4/mp4_layouts.h"

#include "codecs/common/channel_map.h"
#include "codecs/common/pcm_format.h"

namespace {

// The layout each codec stores for a channel count (WAVE masks); 0: none.
constexpr uint32_t kAacLayouts[kMaxCoreChannels + 1] = {0, 0x4, 0x3, 0x7, 0x107, 0x37, 0x3F, 0, 0x63F};
constexpr uint32_t kAlacLayouts[kMaxCoreChannels + 1] = {0, 0x4, 0x3, 0x7, 0x107, 0x37, 0x3F, 0x13F, 0xFF};

const uint32_t *LayoutsOf(Mp4Codec eCodec) { return eCodec == Mp4Codec::AlacM4a ? kAlacLayouts : kAacLayouts; }

} // namespace

uint32_t Mp4LayoutOfCount(Mp4Codec eCodec, uint32_t nChannels)
{
    return nChannels >= 1 && nChannels <= kMaxCoreChannels ? LayoutsOf(eCodec)[nChannels] : 0;
}

uint32_t MapMp4Layout(Mp4Codec eCodec, uint32_t nChannels, uint32_t dwMask, uint8_t *pOrder)
{
    const uint32_t dwLayout = Mp4LayoutOfCount(eCodec, nChannels);
    // The mask is ignored for one or two channels. With 7 channels AAC has the entry 0, so the
    // mapping is not tried and pOrder stays as it was.
    const uint32_t dwInput = nChannels <= 2 ? dwLayout : dwMask != 0 ? dwMask : DefaultChannelMask(nChannels);
    return dwLayout != 0 && MapChannelsToMask(dwInput, dwLayout, nChannels, pOrder) ? dwLayout : 0;
}

bool Mp4HoldsLayout(Mp4Codec eCodec, uint32_t nChannels, uint32_t dwMask)
{
    uint8_t abOrder[kMaxCoreChannels] = {};
    return MapMp4Layout(eCodec, nChannels, dwMask, abOrder) != 0;
}

std::string Mp4LayoutsText(Mp4Codec eCodec)
{
    std::string text;
    for (uint32_t n = 1; n <= kMaxCoreChannels; ++n) {
        if (const uint32_t dwLayout = Mp4LayoutOfCount(eCodec, n)) {
            text += (text.empty() ? "" : "; ") + SpeakerNames(dwLayout);
        }
    }
    return text;
}
