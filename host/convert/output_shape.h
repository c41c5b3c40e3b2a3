// The rate, channel count and channel layout of one output, from the options,
// the format's row and the input. Without -r: the one rate of a format that
// takes only that, else the input's (raised to the next the converter takes,
// and lowered to what the format takes). Without -c: the input's channels and
// layout where the format holds them, a mono input doubled where the format is
// stereo only; a file of more channels than the format takes, of more than
// --max-channels, or of a layout the format cannot hold is folded down to
// stereo (mono for --max-channels 1). More channels than any output has stay
// as they are, for the job to refuse.
#pragma once

#include <qrt/wintypes.h>

#include <string>

#include "host/input/audio_reader.h"
#include "host/options/convert_options.h"
#include "host/options/output_formats.h"

struct COutputShape {
    DWORD nRate = 0;
    DWORD nChannels = 0;
    DWORD dwChannelMask = 0; // the WAVE channel mask kept from the input; 0 for the format's default
    std::string foldReason;  // why the channels were folded down ("mp3 output takes 1 or 2 channels"), or empty
};

COutputShape ChooseOutputShape(const COutputFormat &format, const CConvertOptions &options, const CInputFormat &input);
