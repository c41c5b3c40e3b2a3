// Checks of where the output goes, made before anything runs: an OUTPUT whose
// name or content says it is not for the format being written (a mistyped
// second INPUT, say), and a -o DIR that is a file or looks like a file name.
#pragma once

#include <qrt/wintypes.h>

#include <string>

#include "host/options/convert_options.h"
#include "host/options/output_formats.h"

// The first bytes of a file's content, past an ID3v2 tag; empty when it cannot be read.
std::string FileHead(const std::string &path);
// The format whose content a file holds, as far as it is one quarnel writes; null for none.
const COutputFormat *ContentOf(const std::string &path);

// The usage error for OUTPUT and the format value that would be written into
// it, empty when none: -f contradicting OUTPUT's extension, or an existing
// OUTPUT that holds something else than that format under a name that is not
// that format's.
std::string OutputFileError(const std::string &output, DWORD dwFormatValue);

// The usage error for -o DIR, empty when none: DIR is a file.
std::string OutputFolderError(const std::string &folder);
// The warning for -o DIR, empty when none: DIR does not exist yet and is named
// like an audio file, so the folder made would carry that name.
std::string OutputFolderWarning(const std::string &folder);
