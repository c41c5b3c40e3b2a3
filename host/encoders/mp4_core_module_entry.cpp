// The MP4 encoder module's one entry point: a new MP4 core that takes over the
// settings, or null when memory is short. Built into quarnelmp4enc.so only.
#include <new>
#include <utility>

#include "codecs/mp4/mp4_core.h"

extern "C" __attribute__((visibility("default"))) CEncoderCore *QuarnelNewMp4Core(CMp4Settings *pSettings)
{
    return new (std::nothrow) CMp4Core(std::move(*pSettings));
}
