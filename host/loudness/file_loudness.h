// Measures the loudness of a whole audio file, decoded through the host's
// readers as convert reads it.
#pragma once

#include <string>

#include "host/input/input_file.h"
#include "host/loudness/loudness_meter.h"

// Starts the meter on the file's rate and channel positions and adds every
// frame of it. Returns false with error set (for the user) when the file
// cannot be opened or read as audio, is empty, or fails to read to its end.
bool MeasureFileLoudness(const std::string &path, CLoudnessMeter &meter, std::string &error);

// The same for an input already open (read anew from its start).
bool MeasureInputLoudness(CInputFile &input, CLoudnessMeter &meter, std::string &error);
