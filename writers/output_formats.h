// The tables behind the pin's output settings: the codec codes with their
// codec index and block size, the accepted pairs of format code and codec
// code, and the supported sample rates.
#pragma once

#include <qrt/wintypes.h>

struct CodecEntry {
    WORD wCodecCode;
    UINT nCodecIndex;
    UINT cbBlock;
};

// The row of a codec code, or null for a code outside the table.
const CodecEntry *FindCodecEntry(WORD wCodecCode);

// TRUE when the format code has its own row of accepted codec codes.
BOOL HasFormatPairs(WORD wFormatCode);
// TRUE when the format code's row accepts the codec code.
BOOL IsAcceptedPair(WORD wFormatCode, WORD wCodecCode);

BOOL IsSupportedRate(UINT nRate);

// Block size for codec codes outside the table (those the host's encoder factory lists).
inline constexpr UINT kDefaultBlockSize = 4096;

inline constexpr DWORD MakeOutputFormatValue(WORD wFormatCode, WORD wCodecCode)
{
    return (static_cast<DWORD>(wFormatCode) << 16) | wCodecCode;
}
