// The options each output format uses, read from the format table: an option
// the chosen format would ignore, or a value outside its range, is refused
// before anything runs; the rate and bit rate that depend on the file are
// checked once its rate is known; and --quality becomes the converter's
// bit-rate level for the formats whose quality picks one.
#pragma once

#include <qrt/wintypes.h>

#include <optional>
#include <string>

#include "host/options/convert_options.h"
#include "host/options/output_formats.h"

// The widest ranges of --level and --quality over the formats that take them;
// each format's own range is checked once the format is known.
COptionRange LevelRangeOfAnyFormat();
COptionRange QualityRangeOfAnyFormat();
COptionRange CompressionRangeOfAnyFormat();

// Empty when every option given is used by the format and fits it; otherwise
// the usage error naming the option and the format.
std::string FormatOptionsError(const CConvertOptions &options, DWORD dwFormatValue);

// Empty when the format can be written at nRate with the bit rate given;
// otherwise what the user has to change.
std::string FormatSettingsProblem(const COutputFormat &format, DWORD nRate, std::optional<DWORD> bitRate);

// The bit rate nearest to nBitRate that the format has at nRate: nBitRate
// itself where it has it, or where its bit rates do not depend on the rate.
DWORD FittingBitRate(const COutputFormat &format, DWORD nRate, DWORD nBitRate);

// The output rate when -r gives none, for an input at nRate: the format's one
// rate, else the input's raised to the next the converter takes and, above the
// format's highest, lowered to the highest that divides it (88200 -> 44100 for
// a highest of 48000), or the highest.
DWORD DefaultOutputRate(const COutputFormat &format, DWORD nRate);

// The converter's bit-rate level: --level as given, or the level --quality
// picks for a format whose quality picks one (the lowest level whose quality
// is at or above the one asked). None when neither applies.
std::optional<DWORD> EncoderLevel(const CConvertOptions &options, DWORD dwFormatValue);
