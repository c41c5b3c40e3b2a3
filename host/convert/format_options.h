// Which encoder options each output format uses, so that an option the chosen
// format would ignore is refused before anything runs.
#pragma once

#include <qrt/wintypes.h>

#include <string>

#include "host/cli/convert_options.h"

// Empty when every option given is used by the format; otherwise the usage
// error naming the option and the format.
std::string UnusedOptionError(const CConvertOptions &options, DWORD dwFormatValue);

// Whether the format's writer stores a file identifier (format codes 1, 4, 6, 9 and 0x1004).
bool FormatStoresFileId(DWORD dwFormatValue);

// "wav or flac", "wav, flac or ogg": the names of the known formats.
std::string KnownFormatNamesText();
// ".wav or .flac": their extensions.
std::string KnownExtensionsText();
