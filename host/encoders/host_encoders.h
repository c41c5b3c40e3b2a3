// The encoders the host supplies to the converter through its encoder factory:
// which output formats they serve and what they allow.
#pragma once

#include <qrt/unknwn.h>

#include <memory>
#include <optional>
#include <string>

#include "host/encoders/encoded_frames.h"
#include "host/encoders/mp3_settings.h"

// The factory for the format value (one reference to the caller), S_FALSE with
// none when the host supplies no encoder for it. Its encoders add the frames
// of each file they complete to pFrames, when given.
HRESULT CreateHostEncoderFactory(DWORD dwFormatValue, const CMp3Settings &settings,
                                 std::shared_ptr<CEncodedFrames> pFrames, IUnknown **ppFactory);

// Empty when the host's encoder can write the format value at nRate with the
// bit rate given; otherwise what the user has to change.
std::string HostEncoderProblem(DWORD dwFormatValue, DWORD nRate, std::optional<DWORD> bitRate);

// The bit rate nearest to nBitRate that the host's encoder of a constant bit
// rate can write at nRate; nBitRate itself when it can, or when the format is
// not one the host encodes at a constant bit rate.
DWORD HostEncoderNearestBitRate(DWORD dwFormatValue, DWORD nRate, DWORD nBitRate);

// The output rate to use when the user gives none, for an input at nRate: MP3
// takes at most 48000 Hz, so higher rates go down to 44100 or 48000, whichever
// divides them.
DWORD HostEncoderDefaultRate(DWORD dwFormatValue, DWORD nRate);
