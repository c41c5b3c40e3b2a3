// The FFmpeg-based reader lives in a module of its own (quarneldecoder.so),
// loaded on first use, so that a conversion libsndfile can read does not map
// the FFmpeg libraries at all (host/io/private_module.h).
#pragma once

#include <memory>
#include <string>

#include "host/input/audio_reader.h"

// A reader for the descriptor (taken over, closed on failure), or null with *pError
// saying why, also when the module cannot be loaded.
std::unique_ptr<CAudioReader> OpenMediaDecoder(int fd, std::string *pError);
