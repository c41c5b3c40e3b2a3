// Opens an input with the reader that can read it: libsndfile first, the
// FFmpeg libraries for the containers and codecs libsndfile does not read.
#pragma once

#include <memory>
#include <string>

#include "host/input/audio_reader.h"
#include "host/input/input_file.h"

// Null when no reader can read the input; *pError then says why.
std::unique_ptr<CAudioReader> OpenAudioReader(CInputFile &file, std::string *pError);
