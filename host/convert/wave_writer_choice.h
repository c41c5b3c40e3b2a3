// Who writes a wav output, chosen per file once the input is open: the
// converter's WAVE writer wherever it writes the file as asked, so that
// ordinary WAV output is its; libsndfile's WAVE writer for a channel layout
// the converter's writer does not write (it derives the mask from the channel
// count: 3.0 would become 2.1); RF64 under --rf64 auto for a file known to
// pass WAVE's 4 GiB. Under --rf64 never such a file stays the wav row's,
// which refuses it before any decoding. A file of unknown length (from a
// pipe) stays the converter's writer's, which stops short of 4 GiB with a
// complete file.
#pragma once

#include <qrt/wintypes.h>

#include <cstdint>

#include "host/options/convert_options.h"

struct CWaveOutput {
    DWORD nChannels = 0;
    DWORD dwChannelMask = 0;     // the input's layout kept; 0 when not known
    int64_t llExpectedBytes = 0; // the file's size when the input's length is known; -1 when it is not
};

struct CWaveWriterChoice {
    DWORD dwFormatValue = 0;
    DWORD dwChannelMask = 0; // the mask written: the input's, or the WAVE writer's for the count
};

// The converter's WAVE writer's mask for a channel count.
DWORD ConverterWaveMask(DWORD nChannels);

// For any other value than the wav row's, that value with the mask as given.
CWaveWriterChoice ChooseWaveWriter(DWORD dwFormatValue, ERf64Mode eRf64, const CWaveOutput &output);
