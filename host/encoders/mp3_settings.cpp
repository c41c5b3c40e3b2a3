/*
 * Decides which MP3 bit rates go with a sample rate. The sample rate selects one of two tables,
 * and both the rounding to a listed rate and the check of the user's choice work on that table.
 * Bit rates come in as bits per second while the tables hold kbit/s, hence the factors of 1000.
 * Mp3SettingsProblem returns an empty string when the settings can be used.
 */
#include "host/encoders/mp3_settings.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "host/options/number_parse.h"

namespace {

// Bit rates (kbit/s) of MPEG-1 layer III (32000 Hz and up) and of MPEG-2 and 2.5 (below).
constexpr std::array<int, 14> kMpeg1Kbps = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 14> kMpeg2Kbps = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

bool IsMpeg1Rate(DWORD nRate) { return nRate >= 32000; }

std::string KbpsList(DWORD nRate)
{
    std::string list;
    for (const int kbps : IsMpeg1Rate(nRate) ? kMpeg1Kbps : kMpeg2Kbps) {
        list += (list.empty() ? "" : ", ") + std::to_string(kbps) + "k";
    }
    return list;
}

} // namespace

bool IsMp3Format(DWORD dwFormatValue) { return (dwFormatValue >> 16) == kMp3FormatCode; }

int Mp3CbrKbps(DWORD nBitRate, DWORD nRate)
{
    if (nBitRate == 0) {
        return IsMpeg1Rate(nRate) ? kMp3DefaultKbps : kMp3DefaultLowRateKbps;
    }
    return static_cast<int>(nBitRate / 1000);
}

DWORD Mp3NearestBitRate(DWORD nBitRate, DWORD nRate)
{
    const auto &table = IsMpeg1Rate(nRate) ? kMpeg1Kbps : kMpeg2Kbps;
    const auto distance = [nBitRate](int kbps) {
        // Widened to 64 bits so that the subtractions below do not wrap as unsigned 32-bit values
        // would.
        const auto nListed = static_cast<int64_t>(kbps) * 1000;
        return nListed > nBitRate ? nListed - nBitRate : nBitRate - nListed;
    };
    int nBest = table.front();
    for (const int kbps : table) {
        // With <= the later, higher entry wins a tie: 144000 at 44100 Hz is 16000 from both 128
        // and 160 and gives 160000.
        if (distance(kbps) <= distance(nBest)) {
            nBest = kbps;
        }
    }
    return static_cast<DWORD>(nBest * 1000);
}

std::string Mp3SettingsProblem(DWORD dwFormatValue, DWORD nRate, std::optional<DWORD> bitRate)
{
    if (nRate < 8000 || nRate > 48000) {
        return "MP3 output allows rates from 8000 to 48000 Hz, not " + std::to_string(nRate) +
               " Hz; choose one with -r (44100 for music)";
    }
    // The low 16 bits hold the codec; the high 16 are the format code that IsMp3Format compares.
    const DWORD wCodec = dwFormatValue & 0xFFFF;
    if (wCodec == kMp3CodecVbr && bitRate) {
        return "--bitrate sets the bit rate of mp3cbr output (-f mp3cbr); mp3 output is VBR, set with --quality 0 to 9";
    }
    const DWORD nBitRate = bitRate.value_or(0);
    const auto &table = IsMpeg1Rate(nRate) ? kMpeg1Kbps : kMpeg2Kbps;
    const bool bListed = std::find(table.begin(), table.end(), Mp3CbrKbps(nBitRate, nRate)) != table.end();
    // The remainder is tested as well because Mp3CbrKbps truncates: 128500 would become 128 and
    // pass as listed.
    if (wCodec == kMp3CodecCbr && (nBitRate % 1000 != 0 || !bListed)) {
        return "MP3 at " + std::to_string(nRate) + " Hz has no bit rate " + KiloText(nBitRate) + "; use one of " +
               KbpsList(nRate);
    }
    return {};
}
