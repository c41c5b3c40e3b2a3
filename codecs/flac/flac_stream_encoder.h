// CFlacStreamEncoder: encodes one FLAC stream from little-endian interleaved
// 16- or 24-bit PCM, on one thread or several. The bytes are those of a
// serial libFLAC encode with the same settings and metadata
// (FLAC__stream_encoder_init_stream or _init_FILE), whatever the thread count:
// with several threads the stream is cut into runs of whole frames that are
// encoded apart and joined in order. Where libFLAC's frames depend on each
// other (loose mid-side stereo: levels 1 and 4 in stereo) the encode is
// serial whatever the thread count.
//
// Calls: Open, then Write any number of times, then Finish. Every call
// returns false on failure and Error() says why; the first failure sticks.
// A failed write leaves the output with a prefix of the serial encode's bytes.
// Destroying the encoder before Finish abandons the stream: nothing more is
// written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/flac/flac_encode_error.h"
#include "codecs/flac/flac_encoder_config.h"
#include "codecs/flac/flac_metadata_copy.h"
#include "codecs/flac/flac_output.h"

class CFlacEncoderCore;

class CFlacStreamEncoder {
public:
    static constexpr uint32_t kMaxThreads = 256;

    CFlacStreamEncoder();
    ~CFlacStreamEncoder();
    CFlacStreamEncoder(const CFlacStreamEncoder &) = delete;
    CFlacStreamEncoder &operator=(const CFlacStreamEncoder &) = delete;

    // Checks the settings, copies the metadata, allocates everything the
    // encode needs and writes the stream header. The output must outlive the encoder.
    bool Open(const FlacEncoderConfig &config, CFlacOutput &output);
    // PCM of any length; a frame may be split across calls. Allocates nothing.
    bool Write(const uint8_t *pb, size_t cb);
    // Encodes the rest (a trailing part of a frame is dropped), then completes
    // STREAMINFO and the seek table where the output can be overwritten.
    bool Finish();

    // True when the frames are encoded on several threads.
    bool IsParallel() const { return m_bParallel; }
    const CFlacEncodeError &Error() const { return m_error; }

private:
    enum class EState { Closed, Open, Finished };

    bool CheckConfig(const FlacEncoderConfig &config);
    bool OpenCore(CFlacOutput &output);
    bool IsOpen();

    EState m_state = EState::Closed;
    FlacEncoderConfig m_config;
    CFlacMetadataCopy m_metadata;
    std::unique_ptr<CFlacEncoderCore> m_pCore;
    bool m_bParallel = false;
    CFlacEncodeError m_error;
};
