/*
 * Picks the format value and channel mask for an output, deciding only for the plain WAVE value.
 * Size is tested before layout, so under Auto an oversized file with an unusual mask still becomes
 * RF64.
 */
#include "host/convert/wave_writer_choice.h"

#include <quarnel/quarnelconv.h>

#include <iterator>

#include "host/options/output_formats.h"

namespace {

constexpr DWORD kConverterWaveMasks[] = QCONV_WAVE_CHANNEL_MASKS;

} // namespace

DWORD ConverterWaveMask(DWORD nChannels)
{
    return nChannels < std::size(kConverterWaveMasks) ? kConverterWaveMasks[nChannels] : kConverterWaveMasks[0];
}

CWaveWriterChoice ChooseWaveWriter(DWORD dwFormatValue, ERf64Mode eRf64, const CWaveOutput &output)
{
    if (dwFormatValue != QCONV_FORMAT_WAVE) {
        return {dwFormatValue, output.dwChannelMask};
    }
    const DWORD dwWriterMask = ConverterWaveMask(output.nChannels);
    // An unknown mask (0) takes the writer's own, so it cannot cause the switch to HostWaveFormat
    // below.
    const DWORD dwMask = output.dwChannelMask != 0 ? output.dwChannelMask : dwWriterMask;
    // An unknown length of -1 never counts as too large.
    const bool bTooLarge = output.llExpectedBytes > static_cast<int64_t>(QCONV_WAVE_MAX_FILE_BYTES);
    if (eRf64 == ERf64Mode::Auto && bTooLarge) {
        return {FindFormatByName("rf64")->dwValue, dwMask};
    }
    if (dwMask != dwWriterMask) {
        return {HostWaveFormat().dwValue, dwMask};
    }
    return {dwFormatValue, output.dwChannelMask};
}
