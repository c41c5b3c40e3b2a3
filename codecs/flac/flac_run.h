// FlacRun: one run of whole blocks of a stream (the last run also holds the
// last, partial block): its PCM as the caller handed it, and the frames a
// worker encoded from it, already numbered for their place in the stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FlacRun {
    std::vector<uint8_t> pcm;         // little-endian interleaved, whole frames once handed to a worker
    uint64_t nFirstFrameNumber = 0;   // the number of the run's first FLAC frame in the stream
    std::vector<uint8_t> frames;      // the encoded frames, in order
    std::vector<uint32_t> frameSizes; // the byte length of each of them
    bool bDone = false;               // set by the worker when frames are ready (under the core's lock)
    std::string failure;              // why encoding failed; empty when it worked

    void Clear()
    {
        pcm.clear();
        frames.clear();
        frameSizes.clear();
        bDone = false;
        failure.clear();
    }
};
