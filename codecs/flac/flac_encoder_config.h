// FlacEncoderConfig: what a FLAC stream is encoded with. Everything libFLAC
// is not told here stays at libFLAC's defaults, so the stream is the one a
// serial libFLAC encode with the same settings and metadata gives.
#pragma once

#include <FLAC/format.h>

#include <cstdint>
#include <vector>

struct FlacEncoderConfig {
    uint32_t nChannels = 2;         // 1 to 8
    uint32_t nBitsPerSample = 16;   // 16 or 24
    uint32_t nSampleRate = 44100;   // any rate libFLAC accepts
    uint32_t nCompressionLevel = 5; // 0 to 8
    uint64_t nTotalFrames = 0;      // samples per channel when known in advance (libFLAC's estimate), else 0
    // Metadata blocks after STREAMINFO, in order, as FLAC__stream_encoder_set_metadata
    // takes them: a SEEKTABLE template (its points are filled as the frames are
    // written), a VORBIS_COMMENT, PADDING, ... The encoder copies them when it
    // opens; without a VORBIS_COMMENT libFLAC writes an empty one.
    std::vector<const FLAC__StreamMetadata *> metadata;
    // Threads that encode: 1 is a plain serial libFLAC encode on the caller's thread.
    uint32_t nThreads = 1;
};
