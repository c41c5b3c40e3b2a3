// Procedural polyphase windowed-sinc resampler core: a plain state record and
// free routines working on planar float channels, memory from malloc and free.
#pragma once

#include <cstdint>

struct fsconv_state;

// Computes `count` outputs from the state's position on, one per output plane and channel,
// each the dot product of its row with the samples under it.
using fsconv_kernel = void (*)(const fsconv_state *state, float *const *out, int32_t count);

// Layout of one channel buffer (ppBuf[c]) at the start of a process call:
//
//   0                    2H                                  2H + n
//   | history: the last  | new input: the n frames the caller | (up to nBufLen)
//   | 2H samples of the  | wrote through ppIn[c]              |
//   | previous call      |                                    |
//                      ^ nPos / L: the next output's position
//
// After the call the last 2H samples are moved to the front as the next history.
// An output at position p = idx x L + phase takes the 2H samples that end at idx
// and one fused row of coefficients (pRows, in slot order):
//
//   | nRowFront zeros | row of phase, then reversed row of L - phase (2H) | zeros |
//   |<----------------------------- nRowStride ---------------------------------->|
//
// The zeros let a kernel apply a row shifted against samples loaded for the
// neighbouring outputs of its group; phase 0 adds x[idx - 2H] x ppPhase[0][0]
// (pAcc) outside the rows.
//
// The AVX2 kernel takes the outputs by their place in a period of nPeriod outputs,
// after which the rows recur, six consecutive places a block; the block table
// (pBlocks) holds each block's six rows, each shifted by its output's first sample
// less the block's first, interleaved eight taps at a time:
//
//   | taps 0..7 of rows 0, 1, .. 5 | taps 8..15 of rows 0 .. 5 | ... |  (nGroupLen taps a row)
//   |<------------------------ 6 x nGroupLen a block ----------------------->|
struct fsconv_state {
    int32_t nInRate;    // input rate in Hz
    int32_t nOutRate;   // output rate in Hz
    int32_t nChannels;  // channel count
    int32_t nCutoff;    // low-pass cut-off in Hz
    int32_t nHalfTaps;  // H: half the coefficients of one phase
    int32_t nUp;        // L: number of phases
    int32_t nDown;      // M: step between outputs in 1/L input samples
    int32_t nPos;       // next output, in 1/L input samples from the buffer start
    int32_t nHistory;   // 2H samples kept from one call to the next
    int32_t nMaxIn;     // most input frames one call may take
    int32_t nBufLen;    // usable length of each channel buffer
    float **ppPhase;    // L + 1 rows of H coefficients; row L aliases row 0
    float **ppBuf;      // per channel: 2H history samples, then the new input
    float **ppIn;       // per channel: sample 2H of its buffer, where new input goes
    float fCentre;      // centre coefficient h(0)
    float fGain;        // passband gain
    float fAttenuation; // stop-band attenuation in dB used for the design
    float *pAcc;        // per channel, zeroed: the rows now hold the centre and edge taps, so no routine writes it

    // Fast-kernel tables. The phases that outputs visit form one cycle, phase (s x M)
    // mod L at slot s; the tables are stored in that order so that consecutive outputs
    // read consecutive rows. Slot s has one row of coefficients applied to the 2H
    // samples that end at the output's last input (row of the phase followed by the
    // reversed row of L - phase; on phase 0 one sample more, with the centre coefficient
    // between the two) and the input advance to the next output's first sample. A row
    // starts nRowFront floats into its stride of nRowStride and is zero around its taps,
    // so that a kernel may apply it shifted against samples loaded for a neighbouring output.
    float *pRows;
    int32_t *pAdvance;
    int32_t *pSlot; // per phase: its slot
    int32_t nCycle; // number of slots: L / gcd(L, M)
    int32_t nRowStride;
    int32_t nRowFront;      // zeros before a row: the largest spread of a group of consecutive outputs
    int32_t nDotLen;        // 2H + 1 rounded up to a multiple of 8: taps of one output's dot product
    int32_t nGroupLen;      // taps that cover a group of outputs, rounded up to 8
    int32_t nPeriod;        // nCycle, or for a short cycle that six does not divide the fewest cycles it does
    int32_t nPeriodAdvance; // input advance over nPeriod outputs
    int32_t nBlocks; // blocks of six places a period; where six does not divide it, the last overlaps the one before
    float *pBlocks;  // the block table; null where the cycle has fewer than six slots (blocks would repeat rows)
    fsconv_kernel pKernel; // chosen at creation from what the processor offers
};

// Returns null when the rates, channel count, block size or filter cannot be formed.
fsconv_state *fsconv_create(int32_t inRate, int32_t outRate, int32_t channels, int32_t maxIn, float attenuationDb,
                            int32_t cutoffHz);
void fsconv_destroy(fsconv_state *state);

// The caller has written n frames (0 <= n <= nMaxIn) into the input planes; returns the
// number of frames written to each output plane, or -1 for an n out of range.
int32_t fsconv_process(fsconv_state *state, float *const *out, int32_t n);

// Writes the tail of the stream and returns the state to its start.
int32_t fsconv_flush(fsconv_state *state, float *const *out);

// Most output frames one process or flush call can produce.
int32_t fsconv_max_output(const fsconv_state *state);

float **fsconv_input_planes(fsconv_state *state);
