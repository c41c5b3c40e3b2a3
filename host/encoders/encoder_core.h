// CHostEncoderCore: what a host encoder needs of one codec's encoder, so that the
// IHostEncoder the converter is handed (CHostEncoder) is the same for every
// codec: open the output on its path with the PCM shape, the channel layout
// and the settings (the host writes the tags afterwards); write PCM; write the last of it (the stream
// ends); then complete the file, or abandon it to the host, which removes it.
// The first failure sticks: every later call fails, and Failure() says why.
#pragma once

#include <qrt/wintypes.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "codecs/common/codec_tags.h"
#include "host/options/output_formats.h"
#include "host/options/opus_rate_control.h"

// The PCM the converter hands the encoder: interleaved little-endian 16- or 24-bit samples.
struct CPcmShape {
    DWORD nRate = 44100;
    DWORD nChannels = 2;
    DWORD nBits = 16;

    size_t BytesPerFrame() const { return static_cast<size_t>(nChannels) * (nBits / 8); }
};

// How the encoder encodes, in each codec's own terms; each codec reads its own.
struct CEncoderSettings {
    int nQuality = 0;      // MP3: VBR quality 0 (best) to 9; Vorbis: -1 to 10 (best)
    DWORD nBitRate = 0;    // MP3 CBR, Opus, Vorbis, AAC: bits per second, 0 for the default
    int nCompression = 0;  // FLAC: compression level 0 to 8
    DWORD nSourceRate = 0; // Opus: the rate of the input, kept in the header
    EOpusRateControl eOpusRateControl = EOpusRateControl::Vbr;
    std::string fileIdText; // Opus, Vorbis, AAC: stored as QUARNEL_FILE_ID (40 hex digits); empty: none
    unsigned nThreads = 1;  // threads the encoder may use
    CCodecTags tags;        // for a row with bEncoderTags: the fields its container stores
};

struct CEncoderSetup {
    const COutputFormat *pFormat = nullptr; // the format's row
    CPcmShape shape;
    // The WAVE speaker positions of the channels (one bit each, in the order of
    // the bits), or 0 when they are not known: the codec's default for the count.
    DWORD dwChannelMask = 0;
    CEncoderSettings settings;
};

// Why an encoder failed: the text for the user and, for a failed file call, its
// errno value (ENOSPC for a full disk), else 0.
struct CEncoderFailure {
    std::string text;
    int nErrno = 0;

    bool Failed() const { return !text.empty(); }
    bool IsDiskFull() const;
};

class CHostEncoderCore {
public:
    virtual ~CHostEncoderCore() = default;

    // Creates or opens the output at path (the converter's tag step may have
    // written to it before) and starts the stream.
    virtual bool Open(const std::string &path, const CEncoderSetup &setup) = 0;
    // PCM of any length; a frame may be split across calls.
    virtual bool Write(const uint8_t *pb, size_t cb) = 0;
    // Encodes what is left and ends the stream; the file may still need Complete.
    virtual bool WriteLast() = 0;
    // After WriteLast: the file is complete and closed.
    virtual bool Complete() = 0;
    // The stream is not completed: the file is closed as it is, for the host to remove.
    virtual void Abandon() = 0;

    // The threads it encodes on, once open.
    virtual unsigned Threads() const = 0;
    virtual const CEncoderFailure &Failure() const = 0;
};
