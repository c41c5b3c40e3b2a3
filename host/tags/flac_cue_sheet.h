// The CUESHEET metadata block of a FLAC file (read with libFLAC) as the text
// of a cue sheet, the form in which Vorbis comments and ID3v2 TXXX frames
// carry one under the name CUESHEET.
#pragma once

#include <string>

#include "host/input/input_file.h"

// The cue sheet of the FLAC input (named name; empty for standard input), its
// FILE line naming the input; empty when it has none or cannot be read.
std::string ReadFlacCueSheet(CInputFile &input, const std::string &name);
