// What the MP3 encoder needs to know of a conversion, and the limits of MP3
// output that the host checks before any file exists.
//
// Format code 0x1001 is MP3; its codec codes:
//   1  VBR at a quality level (--quality 0 best to 9 smallest; 2 by default)
//   2  CBR at the bit rate given with --bitrate (by default 192000, or 64000
//      below 32000 Hz, where MPEG-2 allows at most 160000)
#pragma once

#include <qrt/wintypes.h>

#include <optional>
#include <string>

constexpr unsigned kMp3FormatCode = 0x1001;
constexpr unsigned kMp3CodecVbr = 1;
constexpr unsigned kMp3CodecCbr = 2;
constexpr int kMp3DefaultQuality = 2;
constexpr int kMp3DefaultKbps = 192;
constexpr int kMp3DefaultLowRateKbps = 64;

struct CMp3Settings {
    DWORD nRate = 44100;  // of the PCM the converter delivers, and of the MP3
    DWORD nChannels = 2;  // 1 or 2
    DWORD nBits = 16;     // 16 or 24
    int nQuality = kMp3DefaultQuality;
};

bool IsMp3Format(DWORD dwFormatValue);

// Empty when an MP3 of this format value can be written at nRate with the
// bit rate given; otherwise what to change, for the user.
std::string Mp3SettingsProblem(DWORD dwFormatValue, DWORD nRate, std::optional<DWORD> bitRate);

// The bit rate in bits/s nearest to nBitRate that MP3 at nRate has (a tie takes the higher).
DWORD Mp3NearestBitRate(DWORD nBitRate, DWORD nRate);

// The bit rate in kbit/s that codec code 2 writes at nRate for a given --bitrate (0: none given).
int Mp3CbrKbps(DWORD nBitRate, DWORD nRate);
