/*
 * Looks rates up in the converter's own table, so the check, the rounding and the text cannot
 * disagree.
 */
#include "host/options/supported_rates.h"

#include <quarnel/quarnelconv.h>

#include <algorithm>
#include <iterator>

namespace {
constexpr auto &kRates = QCONV_SAMPLE_RATES;
}

bool IsSupportedRate(DWORD nRate) { return std::find(std::begin(kRates), std::end(kRates), nRate) != std::end(kRates); }

DWORD SupportedRateAtOrAbove(DWORD nRate)
{
    // The binary search needs kRates in ascending order.
    const auto it = std::lower_bound(std::begin(kRates), std::end(kRates), nRate);
    // Above the highest rate the result is that highest one, so it can be below nRate.
    return it != std::end(kRates) ? *it : kRates[std::size(kRates) - 1];
}

std::string SupportedRatesText()
{
    std::string text;
    for (size_t i = 0; i < std::size(kRates); ++i) {
        // Three rates would read "a, b and c Hz".
        text += i == 0 ? "" : (i + 1 == std::size(kRates) ? " and " : ", ");
        text += std::to_string(kRates[i]);
    }
    return text + " Hz";
}
