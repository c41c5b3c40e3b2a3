// The 13 sample rates the converter reads and writes.
#pragma once

#include <qrt/wintypes.h>

#include <string>

bool IsSupportedRate(DWORD nRate);
// The lowest of the 13 rates at or above nRate; 192000 above that.
DWORD SupportedRateAtOrAbove(DWORD nRate);
// "8000, 11025, ... and 192000 Hz"
std::string SupportedRatesText();
