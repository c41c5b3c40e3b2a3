// The bit rates of MPEG audio layer III, which the table's MP3 rows refer to:
// those MPEG-1 has at 32000 Hz and up, and MPEG-2 and 2.5 below.
#pragma once

#include <qrt/wintypes.h>

#include <span>
#include <string>

// The quality of VBR MP3 when --quality gives none (0 best to 9 smallest).
constexpr int kMp3DefaultQuality = 2;

// The bit rates (kbit/s) MP3 has at nRate, lowest first.
std::span<const int> Mp3BitRatesKbps(DWORD nRate);
// "32k, 40k, ... 320k": the same, for the user.
std::string Mp3BitRatesText(DWORD nRate);

// The CBR bit rate in kbit/s written at nRate for a --bitrate of nBitRate bits
// per second: 0 gives 192k, or 64k below 32000 Hz, where MPEG-2 allows at most 160k.
int Mp3CbrKbps(DWORD nBitRate, DWORD nRate);
// "32k-320k at 32000 Hz and up, 8k-160k below (default 192k, 64k below)"
std::string Mp3BitRatesSummary();
// Whether CBR MP3 at nRate can be written at nBitRate (0: the default).
bool IsMp3BitRate(DWORD nBitRate, DWORD nRate);
// The bit rate in bits/s nearest to nBitRate that MP3 at nRate has (a tie takes the higher).
DWORD Mp3NearestBitRate(DWORD nBitRate, DWORD nRate);
