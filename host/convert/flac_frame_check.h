// Checks the frames of a FLAC stream of fixed block size (as libFLAC and the
// common encoders write) without decoding them: each frame header
// (its CRC-8 and its place in the sequence) and each whole frame (its CRC-16),
// and that they hold the number of samples the STREAMINFO gives. This is what
// lets frames be copied as they are: a frame damaged on the way would decode
// no better in the copy.
#pragma once

#include <cstdint>
#include <string>

struct CFlacFrameCheck {
    bool bValid = false;
    uint64_t ullBadOffset = 0; // where the first frame that does not check starts
    std::string problem;       // what is wrong there, for the user
};

// The frames in cbFrames bytes of fd from ullOffset, which must hold
// ullTotalSamples samples (per channel) in all.
CFlacFrameCheck CheckFlacFrames(int fd, uint64_t ullOffset, uint64_t cbFrames, uint64_t ullTotalSamples);
