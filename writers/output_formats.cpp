#include "writers/output_formats.h"

#include <quarnel/quarnelconv.h>

#include <algorithm>
#include <array>
#include <iterator>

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
    WORD wFormatCode;
    UINT cCodecCodes;
    std::array<WORD, 5> codecCodes;
};

constexpr std::array<FormatPairs, 7> kFormatPairs = {{
    {QCONV_FORMAT_CODE_VEXA, 2, {16, 18}},
    {QCONV_FORMAT_CODE_TAMO, 2, {16, 18}},
    {QCONV_FORMAT_CODE_TAMO_MODE, 5, {1, 16, 18, 22, 23}},
    {QCONV_FORMAT_CODE_TAMO_MODE2, 3, {1, 16, 18}},
    {QCONV_FORMAT_CODE_WAVE, 1, {1}},
    {QCONV_FORMAT_CODE_MP4, 2, {2, 24}},
    {QCONV_FORMAT_CODE_FLAC, 1, {29}},
}};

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
    const auto itEnd = pRow->codecCodes.begin() + pRow->cCodecCodes;
    return std::find(pRow->codecCodes.begin(), itEnd, wCodecCode) != itEnd;
}

BOOL IsSupportedRate(UINT nRate)
{
    return std::find(std::begin(QCONV_SAMPLE_RATES), std::end(QCONV_SAMPLE_RATES), nRate) != std::end(QCONV_SAMPLE_RATES);
}
