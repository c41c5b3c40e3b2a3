// CFlacRunEncoder: a worker's libFLAC encoder. It encodes one run at a time as
// a stream of its own (same frame settings, no MD5 or metadata of interest:
// libFLAC's stream header is dropped) and renumbers the frames into the run.
// Everything it needs is allocated when it is made.
#pragma once

#include <FLAC/stream_encoder.h>

#include <cstdint>
#include <vector>

#include "codecs/flac/flac_encoder_config.h"
#include "codecs/flac/flac_run.h"

class CFlacRunEncoder {
public:
    CFlacRunEncoder(const FlacEncoderConfig &config, uint32_t nBlockSize, uint32_t nRunBlocks, size_t cbMaxRunFrames);
    ~CFlacRunEncoder();
    CFlacRunEncoder(const CFlacRunEncoder &) = delete;
    CFlacRunEncoder &operator=(const CFlacRunEncoder &) = delete;

    // False, with run.failure set, when libFLAC fails or an encoder could not be made.
    bool Encode(FlacRun &run);

private:
    bool EncodePcm(FlacRun &run);
    bool Renumber(FlacRun &run);
    static FLAC__StreamEncoderWriteStatus WriteCallback(const FLAC__StreamEncoder *, const FLAC__byte buffer[],
                                                        size_t bytes, uint32_t samples, uint32_t current_frame,
                                                        void *client_data);

    const FlacEncoderConfig &m_config;
    const uint32_t m_nBlockSize;
    FLAC__StreamEncoder *m_pEncoder;
    std::vector<FLAC__int32> m_samples; // one block, widened
    std::vector<uint8_t> m_frames;      // the run's frames as libFLAC wrote them, numbered from 0
    std::vector<size_t> m_frameStarts;  // where each of them starts in m_frames
};
