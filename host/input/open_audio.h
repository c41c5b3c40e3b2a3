// Opens an input with the reader that can read it: libmpg123 for MPEG audio,
// else libsndfile, else the FFmpeg libraries for the containers and codecs
// libsndfile does not read (or opens but decodes nothing from).
#pragma once

#include <memory>
#include <string>

#include "host/input/audio_reader.h"
#include "host/input/input_file.h"

// Null when no reader can read the input; *pError then says why.
std::unique_ptr<CAudioReader> OpenAudioReader(CInputFile &file, std::string *pError);
