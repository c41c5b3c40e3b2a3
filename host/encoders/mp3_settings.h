// What the MP3 encoder needs to know of a conversion beside its format's row
// (host/options/output_formats: mp3 is VBR at --quality, mp3cbr CBR at --bitrate).
#pragma once

#include <qrt/wintypes.h>

#include "host/options/mp3_bit_rates.h"

struct CMp3Settings {
    DWORD nRate = 44100;  // of the PCM the converter delivers, and of the MP3
    DWORD nChannels = 2;  // 1 or 2
    DWORD nBits = 16;     // 16 or 24
    int nQuality = kMp3DefaultQuality;
};
