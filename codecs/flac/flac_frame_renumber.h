// Renumbering of FLAC frames. Each run of a stream is encoded from frame 0;
// when the runs are joined each frame gets its number in the stream. The
// number is UTF-8 coded in the frame header, so the header may grow; its
// CRC-8 is computed anew, and the frame's CRC-16 (over the header too) is
// corrected for the new header without reading the body again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The most a frame grows by renumbering: a 1-byte number becoming a 6-byte one.
constexpr size_t kMaxFrameGrowth = 5;

// Appends to out the frame of cbFrame bytes at pFrame, a fixed-block-size
// frame, numbered nFrameNumber. False when pFrame is not such a frame or the
// number does not fit the 31 bits a fixed-block-size stream has.
bool AppendRenumberedFrame(const uint8_t *pFrame, size_t cbFrame, uint64_t nFrameNumber, std::vector<uint8_t> &out);
