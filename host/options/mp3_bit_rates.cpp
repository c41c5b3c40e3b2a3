/*
 * Chooses between two bit-rate tables by sample rate and answers from the chosen one: listing it,
 * checking a bit rate against it or finding the nearest entry. Callers pass bits per second while
 * the tables hold kbit/s, so the functions convert between them.
 */
#include "host/options/mp3_bit_rates.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Both tables must stay in ascending order: RangeText reads the ends as lowest and highest, and
// Mp3NearestBitRate relies on it for ties.
constexpr std::array<int, 14> kMpeg1Kbps = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 14> kMpeg2Kbps = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr int kMpeg1DefaultKbps = 192;
constexpr int kMpeg2DefaultKbps = 64;

constexpr DWORD kLowestMpeg1Rate = 32000;

bool IsMpeg1Rate(DWORD nRate) { return nRate >= kLowestMpeg1Rate; }

template <size_t N>
std::string RangeText(const std::array<int, N> &kbps)
{
    return std::to_string(kbps.front()) + "k-" + std::to_string(kbps.back()) + "k";
}

} // namespace

std::span<const int> Mp3BitRatesKbps(DWORD nRate)
{
    return IsMpeg1Rate(nRate) ? std::span<const int>(kMpeg1Kbps) : std::span<const int>(kMpeg2Kbps);
}

std::string Mp3BitRatesText(DWORD nRate)
{
    std::string list;
    for (const int kbps : Mp3BitRatesKbps(nRate)) {
        list += (list.empty() ? "" : ", ") + std::to_string(kbps) + "k";
    }
    return list;
}

std::string Mp3BitRatesSummary()
{
    return RangeText(kMpeg1Kbps) + " at " + std::to_string(kLowestMpeg1Rate) + " Hz and up, " + RangeText(kMpeg2Kbps) +
           " below (default " + std::to_string(kMpeg1DefaultKbps) + "k, " + std::to_string(kMpeg2DefaultKbps) +
           "k below)";
}

int Mp3CbrKbps(DWORD nBitRate, DWORD nRate)
{
    if (nBitRate == 0) {
        return IsMpeg1Rate(nRate) ? kMpeg1DefaultKbps : kMpeg2DefaultKbps;
    }
    // The division drops any remainder, so 128500 becomes 128; IsMp3BitRate tests the remainder
    // itself for that reason.
    return static_cast<int>(nBitRate / 1000);
}

bool IsMp3BitRate(DWORD nBitRate, DWORD nRate)
{
    const std::span<const int> table = Mp3BitRatesKbps(nRate);
    return nBitRate % 1000 == 0 && std::find(table.begin(), table.end(), Mp3CbrKbps(nBitRate, nRate)) != table.end();
}

DWORD Mp3NearestBitRate(DWORD nBitRate, DWORD nRate)
{
    const auto distance = [nBitRate](int kbps) {
        // The 64-bit signed type keeps the subtractions from wrapping below zero.
        const auto nListed = static_cast<int64_t>(kbps) * 1000;
        return nListed > nBitRate ? nListed - nBitRate : nBitRate - nListed;
    };
    const std::span<const int> table = Mp3BitRatesKbps(nRate);
    int nBest = table.front();
    for (const int kbps : table) {
        // Accepting equal distances lets the later, higher entry win: 144000 at 44100 Hz lies
        // midway between 128k and 160k and gives 160k.
        if (distance(kbps) <= distance(nBest)) {
            nBest = kbps;
        }
    }
    return static_cast<DWORD>(nBest * 1000);
}
