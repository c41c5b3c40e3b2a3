// The host's encoders, one row per codec: the core that encodes it, the name
// -V shows and the channel layouts it stores. A codec added to the host is a
// row here and a core of its own.
#pragma once

#include <memory>

#include "host/encoders/encoder_core.h"
#include "host/options/output_formats.h"

// A new core of the kind; null for EHostEncoder::None or when memory is short.
std::unique_ptr<CHostEncoderCore> NewEncoderCore(EHostEncoder eKind);
// "FLAC", "MP3"; null for EHostEncoder::None.
const char *EncoderName(EHostEncoder eKind);
// Whether the kind's encoder stores nChannels of the layout of a WAVE channel
// mask: mono and stereo always, more where its codec has that layout (a side
// pair standing in for a back pair); true for an encoder that stores any.
bool HostEncoderHoldsLayout(EHostEncoder eKind, DWORD nChannels, DWORD dwMask);
