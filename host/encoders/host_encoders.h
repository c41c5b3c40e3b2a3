// The encoders the host supplies to the converter through its encoder factory,
// for the formats whose row in the format table names one.
#pragma once

#include <qrt/unknwn.h>

#include <memory>

#include "host/encoders/encoded_frames.h"
#include "host/encoders/mp3_settings.h"

// The factory for the format value (one reference to the caller), S_FALSE with
// none when the host supplies no encoder for it. Its encoders add the frames
// of each file they complete to pFrames, when given.
HRESULT CreateHostEncoderFactory(DWORD dwFormatValue, const CMp3Settings &settings,
                                 std::shared_ptr<CEncodedFrames> pFrames, IUnknown **ppFactory);
