// The MP4 core (AAC and ALAC on libavcodec) reaches quarnel through a module
// of its own (quarnelmp4enc.so), loaded on first use, so that runs that write
// no MP4 do not map FFmpeg's libraries (host/io/private_module.h).
#pragma once

#include <memory>
#include <string>

#include "codecs/common/encoder_core.h"
#include "codecs/mp4/mp4_settings.h"

// A new MP4 core with the settings; null with *pError saying why (the module
// cannot be loaded, or memory is short).
std::unique_ptr<CEncoderCore> NewMp4Core(CMp4Settings settings, std::string *pError);
