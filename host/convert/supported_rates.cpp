/*
 * Answers whether a sample rate is in one fixed table, which entry stands in for another rate, and
 * how the table reads in a message.
 */
#include "host/convert/supported_rates.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::array<DWORD, 13> kRates = {8000,  11025, 12000, 16000, 22050,  24000, 32000,
                                          44100, 48000, 88200, 96000, 176400, 192000};
}

bool IsSupportedRate(DWORD nRate) { return std::find(kRates.begin(), kRates.end(), nRate) != kRates.end(); }

DWORD SupportedRateAtOrAbove(DWORD nRate)
{
    // The binary search needs kRates ascending; 44000 gives 44100, and 200000 falls back to
    // 192000.
    const auto it = std::lower_bound(kRates.begin(), kRates.end(), nRate);
    return it != kRates.end() ? *it : kRates.back();
}

std::string SupportedRatesText()
{
    std::string text;
    for (size_t i = 0; i < kRates.size(); ++i) {
        text += i == 0 ? "" : (i + 1 == kRates.size() ? " and " : ", ");
        text += std::to_string(kRates[i]);
    }
    return text + " Hz";
}
