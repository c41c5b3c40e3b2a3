/*
 * Settles an output's rate, channel count and mask in one pass. An explicit channel count bypasses
 * the folding rules; otherwise FoldReason decides, and a non-empty reason both triggers the fold
 * and is kept in the result.
 */
#include "host/convert/output_shape.h"

#include <quarnel/quarnelconv.h>

#include "host/encoders/encoder_cores.h"
#include "host/options/format_options.h"

namespace {

// Why the format or the options have the channels folded down; empty when they keep them.
std::string FoldReason(const COutputFormat &format, const CConvertOptions &options, DWORD nIn, DWORD dwMask)
{
    const CChannelCounts &counts = format.channels;
    if (options.maxChannels && nIn > *options.maxChannels) {
        return "--max-channels " + std::to_string(*options.maxChannels);
    }
    if (!counts.IsAny() && !counts.TakesInput(nIn)) {
        return FormatName(format.dwValue) + " output takes " + counts.Text() + " channels";
    }
    const bool bMaskHeld =
        format.eLayouts != ELayouts::EncoderChecks || HostEncoderHoldsLayout(format.eEncoder, nIn, dwMask);
    // Mono and stereo never fail here. Above two channels, a mask of 0 means the layout is
    // unknown, which counts as one the format cannot hold.
    if (format.eLayouts != ELayouts::WritersOwn && nIn > 2 && (dwMask == 0 || !bMaskHeld)) {
        return FormatName(format.dwValue) + " output cannot hold its channel layout";
    }
    return {};
}

} // namespace

COutputShape ChooseOutputShape(const COutputFormat &format, const CConvertOptions &options, const CInputFormat &input)
{
    COutputShape shape;
    shape.nRate = options.sampleRate.value_or(DefaultOutputRate(format, static_cast<DWORD>(input.nRate)));
    const auto nIn = static_cast<DWORD>(input.nChannels);
    // Positions describe a layout only when there is one for each channel.
    const DWORD dwMask = input.positions.size() == nIn ? WaveChannelMask(input.positions) : 0;
    shape.nChannels = options.channels.value_or(nIn);
    if (options.channels || nIn > QCONV_MAX_CHANNELS) {
        // The input's mask fits only an unchanged count: six channels with -c 2 get mask 0.
        shape.dwChannelMask = shape.nChannels == nIn ? dwMask : 0;
        return shape;
    }
    shape.foldReason = FoldReason(format, options, nIn, dwMask);
    if (!shape.foldReason.empty()) {
        // A fold goes to stereo or mono, never to the limit itself: six channels under
        // --max-channels 4 become two. Mono is also used where the format does not allow two.
        const bool bMono = options.maxChannels == 1u || (!format.channels.IsAny() && !format.channels.Allows(2));
        shape.nChannels = bMono ? 1 : 2;
    } else if (!format.channels.IsAny() && !format.channels.Allows(nIn)) {
        shape.nChannels = 2; // a mono input, doubled for a stereo-only format
    } else {
        shape.dwChannelMask = dwMask;
    }
    return shape;
}
