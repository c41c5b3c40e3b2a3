// Which encoder options each output format uses, so that an option the chosen
// format would ignore is refused before anything runs, and what --quality
// becomes for the formats that take one.
#pragma once

#include <qrt/wintypes.h>

#include <optional>
#include <string>

#include "host/options/convert_options.h"

// --quality spans the widest scale of the formats that take one (Ogg Vorbis:
// -1 to 10); each format's own range is checked once the format is known.
constexpr int kLowestQuality = -1;
constexpr int kHighestQuality = 10;

// Empty when every option given is used by the format and fits it; otherwise
// the usage error naming the option and the format.
std::string FormatOptionsError(const CConvertOptions &options, DWORD dwFormatValue);

// The bit-rate level for the converter: --level as given, or for Ogg Vorbis
// the level --quality maps to (the bundled Vorbis component has levels 0 to 7
// of Vorbis quality 0, 1, 2, 3, 5, 6, 8 and 10; --quality takes the lowest
// level at or above the quality asked, so -1 and 0 give level 0, 4 and 5
// level 4, 7 and 8 level 6, 9 and 10 level 7). None when neither applies.
std::optional<DWORD> EncoderLevel(const CConvertOptions &options, DWORD dwFormatValue);

// Whether the format's writer stores a file identifier (format codes 1, 4, 6, 9 and 0x1004).
bool FormatStoresFileId(DWORD dwFormatValue);

// "wav or flac", "wav, flac or ogg": the names of the known formats.
std::string KnownFormatNamesText();
// ".wav or .flac": their extensions.
std::string KnownExtensionsText();
