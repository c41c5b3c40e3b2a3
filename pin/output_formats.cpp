/*
 * Answers whether a codec code, a format and codec pair or a sample rate is known, by linear
 * search of constant tables. A codec code leads to its own row, while a format code leads to a row
 * whose list of codec codes decides the pair. The tables are constant, so returned pointers stay
 * valid for as long as the module is loaded.
 */
#include "pin/output_formats.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<CodecEntry, 8> kCodecTable = {{
    {1, 4, 4096},
    {2, 9, 4096},
    {16, 1, 4096},
    {18, 3, 8192},
    {22, 6, 4096},
    {23, 7, 8192},
    {24, 10, 8192},
    {29, 12, 73728},
}};

struct FormatPairs {
    // cCodecCodes says how many leading entries of codecCodes count; the rest are zero filler.
    WORD wFormatCode;
    UINT cCodecCodes;
    std::array<WORD, 5> codecCodes;
};

constexpr std::array<FormatPairs, 7> kFormatPairs = {{
    {1, 2, {16, 18}},
    {4, 2, {16, 18}},
    {6, 5, {1, 16, 18, 22, 23}},
    {9, 3, {1, 16, 18}},
    {0x1002, 1, {1}},
    {0x1004, 2, {2, 24}},
    {0x100C, 1, {29}},
}};

constexpr std::array<UINT, 13> kSupportedRates = {8000,  11025, 12000, 16000,  22050,  24000, 32000,
                                                  44100, 48000, 88200, 96000, 176400, 192000};

const FormatPairs *FindFormatPairs(WORD wFormatCode)
{
    const auto it = std::find_if(kFormatPairs.begin(), kFormatPairs.end(),
                                 [wFormatCode](const FormatPairs &row) { return row.wFormatCode == wFormatCode; });
    return it != kFormatPairs.end() ? &*it : nullptr;
}

} // namespace

const CodecEntry *FindCodecEntry(WORD wCodecCode)
{
    const auto it = std::find_if(kCodecTable.begin(), kCodecTable.end(),
                                 [wCodecCode](const CodecEntry &row) { return row.wCodecCode == wCodecCode; });
    return it != kCodecTable.end() ? &*it : nullptr;
}

BOOL HasFormatPairs(WORD wFormatCode)
{
    return FindFormatPairs(wFormatCode) != nullptr;
}

BOOL IsAcceptedPair(WORD wFormatCode, WORD wCodecCode)
{
    const FormatPairs *pRow = FindFormatPairs(wFormatCode);
    if (pRow == nullptr) {
        return FALSE;
    }
    // The search ends at the count, not at the array's end: for format 4 only 16 and 18 are
    // compared, so codec code 0 does not match the filler.
    const auto itEnd = pRow->codecCodes.begin() + pRow->cCodecCodes;
    return std::find(pRow->codecCodes.begin(), itEnd, wCodecCode) != itEnd;
}

BOOL IsSupportedRate(UINT nRate)
{
    return std::find(kSupportedRates.begin(), kSupportedRates.end(), nRate) != kSupportedRates.end();
}
