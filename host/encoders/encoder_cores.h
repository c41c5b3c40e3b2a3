// The host's encoders, one row per codec: the core that encodes it and the
// name -V shows. A codec added to the host is a row here and a core of its own.
#pragma once

#include <memory>

#include "host/encoders/encoder_core.h"
#include "host/options/output_formats.h"

// A new core of the kind; null for EHostEncoder::None or when memory is short.
std::unique_ptr<CHostEncoderCore> NewEncoderCore(EHostEncoder eKind);
// "FLAC", "MP3"; null for EHostEncoder::None.
const char *EncoderName(EHostEncoder eKind);
